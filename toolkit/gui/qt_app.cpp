/*
 * Sets up Qt's environment and the process's QApplication on first need, and keeps two
 * process-wide flags: whether modal waits are refused, and how deeply events are being delivered.
 * EnsureGuiApplication calls PrepareQtEnvironment before making the application, because Qt reads
 * QT_QPA_PLATFORM and XDG_RUNTIME_DIR when it starts. Falling back to offscreen turns on modal
 * refusal.
 */
#include "toolkit/gui/qt_app.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>

namespace velmora::toolkit {

namespace {

bool g_modal_refused = false;
// Number of DispatchGuard objects alive at once, nested deliveries included. Active is true while
// it is above zero.
int g_dispatch_depth = 0;

}  // namespace

bool PrepareQtEnvironment() {
  bool fellBack = false;
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!display && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fellBack = true;
  }
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // Qt wants a private runtime folder; one of our own under the temporary folder.
    const QString runtime = QDir::temp().filePath(QStringLiteral("velmora-runtime-%1").arg(getuid()));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  }
  return fellBack;
}

void EnsureGuiApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  if (PrepareQtEnvironment()) g_modal_refused = true;
  // These are static because QApplication keeps references to argc and argv, so both must outlive
  // this call.
  static int argc = 1;
  static char name[] = "velmora";
  static char* argv[] = {name, nullptr};
  // Never freed: widgets may live until the process ends.
  new QApplication(argc, argv);
}

bool ModalRefused() { return g_modal_refused; }
void SetModalRefused(bool refused) { g_modal_refused = refused; }

DispatchGuard::DispatchGuard() { ++g_dispatch_depth; }
DispatchGuard::~DispatchGuard() { --g_dispatch_depth; }
bool DispatchGuard::Active() { return g_dispatch_depth > 0; }

}  // namespace velmora::toolkit
