#include "scheduler/launcher.h"

#include <QProcess>

namespace velmora::scheduler {

bool TOpenDocumentLauncher::Start(const std::string& fileName) {
  if (fileName.empty()) return false;
  QString argument = QString::fromStdString(fileName);
  // A relative name that starts with "-" would be read as an option.
  if (argument.startsWith(u'-')) argument.prepend(QStringLiteral("./"));
  // startDetached leaves no child behind to reap, and the program outlives Veltimer.
  return QProcess::startDetached(program_, {argument});
}

}  // namespace velmora::scheduler
