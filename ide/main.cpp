// velpad: the IDE. Every argument is a file: scripts and includes open in tabs, anything
// else as a project. Settings (the recent lists, the link addresses) live in velpad.ini
// beside the program, or in $XDG_CONFIG_HOME/velmora/ when the program's folder is not
// writable; the snippet folder "Snipet" sits beside that file.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "ide/dialogs.h"
#include "ide/main_form.h"
#include "ide/script_runner.h"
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
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velpad"));
  QApplication::setDesktopFileName(QStringLiteral("velpad"));

  using namespace velmora::ide;
  const QString program = QCoreApplication::applicationFilePath();
  TDialogLayer dialogs;
  TNoEngineRunner runner;
  const std::string settings = velmora::toolkit::SettingsFilePath(program.toStdString());
  const std::string snipets = QFileInfo(QString::fromStdString(settings)).dir().filePath(QStringLiteral("Snipet")).toStdString();
  TfrmMain main({dialogs, runner, settings, TemplateFile(program), HelpFolder(QCoreApplication::applicationDirPath()),
                 snipets});
  main.show();
  main.FormCreate(QCoreApplication::arguments().mid(1));
  return QApplication::exec();
}
