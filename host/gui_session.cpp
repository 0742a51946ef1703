#include "host/gui_session.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

#include "library/debug.h"
#include "library/gui/dialog_runner.h"
#include "library/gui/qt_dialogs.h"
#include "library/gui/qt_sound.h"
#include "library/host_services.h"
#include "library/images.h"

namespace velmora::host {
namespace {

// The media framework starts only when a script first plays something.
class LazySoundOutput final : public library::SoundOutput {
 public:
  void PlayWave(const std::string& fileName) override { Output().PlayWave(fileName); }
  void SendMediaCommand(const std::string& command) override { Output().SendMediaCommand(command); }

 private:
  library::SoundOutput& Output() {
    if (!output_) output_ = std::make_unique<library::gui::QtSoundOutput>();
    return *output_;
  }
  std::unique_ptr<library::SoundOutput> output_;
};

void DropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(qPrintable(message + QStringLiteral("\n")), stderr);
    std::abort();
  }
}

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

TScriptApplication::TScriptApplication(const char* programName) {
  qInstallMessageHandler(DropQtMessages);
  if (!HasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // Qt wants a private runtime folder; one of our own under the temporary folder.
    const QString runtime = QDir::temp().filePath(QStringLiteral("velmora-runtime-%1").arg(getuid()));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  }
  argv_[0] = const_cast<char*>(programName);
  app_ = std::make_unique<QApplication>(argc_, argv_);
  headless_ = QGuiApplication::platformName() == QStringLiteral("offscreen");
  services_ = std::make_unique<TScriptServices>(headless_);
}

TScriptApplication::~TScriptApplication() {
  services_.reset();
  app_.reset();
}

TScriptServices::TScriptServices(bool headless) {
  library::HostServices services;
  services.processMessages = [] {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
  };
  services.debugLog = [](const std::string& line) { library::debugLog(line); };
  services.dialogs = std::make_shared<library::gui::QtDialogs>();
  services.sound = std::make_shared<LazySoundOutput>();
  library::SetHostServices(std::move(services));
  library::gui::SetDialogAnswerer(headless ? library::gui::NoDisplayAnswerer() : library::gui::DialogAnswerer());
}

// Pictures and sounds are Qt objects: they go before the application does.
TScriptServices::~TScriptServices() {
  library::FreeAllImages();
  library::SetHostServices({});
  library::gui::SetDialogAnswerer(nullptr);
}

}  // namespace velmora::host
