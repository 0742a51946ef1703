// veltimer: the tray scheduler. No command line; the schedule lives in veltimer.ini beside
// the program, or in $XDG_CONFIG_HOME/velmora/ when the program's folder is not writable.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

#include "scheduler/dialog_layer.h"
#include "scheduler/launcher.h"
#include "scheduler/main_form.h"
#include "toolkit/core/settings_path.h"

namespace {

// SIGTERM and SIGINT (a logout, a service manager, Ctrl-C) end Veltimer the way "Exit
// Veltimer" does, so the switches are stored and the shut-down list runs. The handler only
// writes a byte; the event loop reads it.
int signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
}

void QuitOnSignals(QApplication& app) {
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
    char byte = 0;
    [[maybe_unused]] const ssize_t read_bytes = read(signal_pipe[0], &byte, 1);
    notifier->setEnabled(false);
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Veltimer"));
  QApplication::setDesktopFileName(QStringLiteral("veltimer"));
  // Editors come and go; only "Exit Veltimer" ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  using namespace velmora::scheduler;
  const std::string scheduleFile = velmora::toolkit::SettingsFilePath(QCoreApplication::applicationFilePath().toStdString());
  TSystemClock clock;
  TOpenDocumentLauncher launcher;
  TDialogLayer dialogs;
  TfrmMain main(scheduleFile, clock, launcher, dialogs);
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &main, [&main] { main.Close(); });
  QuitOnSignals(app);

  main.Start();
  return QApplication::exec();
}
