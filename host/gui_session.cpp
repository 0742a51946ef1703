/*
 * Builds the Qt application a script runner needs and hands the library its services on it.
 * TScriptApplication creates the QApplication, notes whether it runs offscreen, then creates
 * TScriptServices, which installs event pumping, debug logging, Qt dialogs, lazily started sound
 * and a dialog answerer; its destructor frees script images and clears those services.
 */
#include "host/gui_session.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "library/debug.h"
#include "library/gui/dialog_runner.h"
#include "library/gui/qt_dialogs.h"
#include "library/gui/qt_sound.h"
#include "library/host_services.h"
#include "library/images.h"
#include "toolkit/gui/qt_app.h"

namespace velmora::host {
namespace {

// The media framework starts only when a script first plays something.
class LazySoundOutput final : public library::SoundOutput {
 public:
  void PlayWave(const std::string& fileName) override { Output().PlayWave(fileName); }
  void SendMediaCommand(const std::string& command) override { Output().SendMediaCommand(command); }

 private:
  library::SoundOutput& Output() {
    // The Qt sound output is built on the first play or media command and reused by every later
    // call.
    if (!output_) output_ = std::make_unique<library::gui::QtSoundOutput>();
    return *output_;
  }
  std::unique_ptr<library::SoundOutput> output_;
};

void DropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Every Qt message but a fatal one is dropped; a fatal one is printed to stderr and aborts.
  if (type == QtFatalMsg) {
    std::fputs(qPrintable(message + QStringLiteral("\n")), stderr);
    std::abort();
  }
}

}  // namespace

TScriptApplication::TScriptApplication(const char* programName) {
  qInstallMessageHandler(DropQtMessages);
  toolkit::PrepareQtEnvironment();
  // argc_ is 1 and argv_[1] stays null, so Qt sees only the program name; argv_ lives as long as
  // the application that holds it.
  argv_[0] = const_cast<char*>(programName);
  app_ = std::make_unique<QApplication>(argc_, argv_);
  headless_ = QGuiApplication::platformName() == QStringLiteral("offscreen");
  toolkit::SetModalRefused(headless_);
  services_ = std::make_unique<TScriptServices>(headless_);
}

TScriptApplication::~TScriptApplication() {
  // Services go first, so images and dialog hooks are released while the application still exists.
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
