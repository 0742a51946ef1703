// velpad: the IDE. Every argument is a file: scripts and includes open in tabs, anything
// else as a project. Settings (the recent lists, the link addresses) live in velpad.ini
// beside the program, or in $XDG_CONFIG_HOME/velmora/ when the program's folder is not
// writable; the snippet folder "Snipet" sits beside that file.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "host/gui_session.h"
#include "ide/dialogs.h"
#include "ide/host_runner.h"
#include "ide/main_form.h"
#include "library/shell.h"
#include "toolkit/core/settings_path.h"

namespace {

// Help pages sit in "Help" beside the program; an installed program finds them in
// share/velmora/Help.
std::string HelpFolder(const QString& programFolder) {
  const QDir beside(programFolder);
  if (beside.exists(QStringLiteral("Help"))) return beside.filePath(QStringLiteral("Help")).toStdString();
  return QDir::cleanPath(programFolder + QStringLiteral("/../share/velmora/Help")).toStdString();
}

// The default template: velpad.Velmora beside the program, or in share/velmora.
std::string TemplateFile(const QString& programPath) {
  const QFileInfo program(programPath);
  const QString beside = program.dir().filePath(program.completeBaseName() + QStringLiteral(".Velmora"));
  if (QFileInfo(beside).isFile()) return beside.toStdString();
  return QDir::cleanPath(program.absolutePath() + QStringLiteral("/../share/velmora/") + program.completeBaseName() +
                         QStringLiteral(".Velmora"))
      .toStdString();
}

}  // namespace

int main(int argc, char* argv[]) {
  velmora::library::Randomize();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velpad"));
  QApplication::setDesktopFileName(QStringLiteral("velpad"));

  using namespace velmora::ide;
  const QString program = QCoreApplication::applicationFilePath();
  TDialogLayer dialogs;
  // Scripts run in-process and may show dialogs and play sounds on this application.
  const velmora::host::TScriptServices services(false);
  THostRunner runner;
  const std::string settings = velmora::toolkit::SettingsFilePath(program.toStdString());
  const std::string snipets = QFileInfo(QString::fromStdString(settings)).dir().filePath(QStringLiteral("Snipet")).toStdString();
  TfrmMain main({dialogs, runner, settings, TemplateFile(program), HelpFolder(QCoreApplication::applicationDirPath()),
                 snipets});
  main.show();
  main.FormCreate(QCoreApplication::arguments().mid(1));
  return QApplication::exec();
}
