// Starts an entry through the desktop's open-document service: the file name is handed to
// xdg-open as its only argument (no shell, no verb, no parameters), so a ".Velmora" script
// runs in the program registered for that type and anything else opens as the desktop
// would open it. The call returns at once; the started program is never waited for.
#pragma once

#include <QString>
#include <string>

#include "scheduler/triggers.h"

namespace velmora::scheduler {

class TOpenDocumentLauncher final : public TLauncher {
 public:
  // program: the open-document command, replaceable so tests can record the hand-over.
  explicit TOpenDocumentLauncher(QString program = QStringLiteral("xdg-open")) : program_(std::move(program)) {}

  // True when the open-document command was started.
  bool Start(const std::string& fileName) override;

 private:
  QString program_;
};

}  // namespace velmora::scheduler
