// The shell family's dialogs over Qt: the message, input, file and colour dialogs of Qt and
// the library's own TfrmAsk and TfrmUserPass, each run through RunModal. Needs a
// QApplication. Texts are UTF-8.
#pragma once

#include <QStringList>

#include "library/shell.h"

namespace velmora::library::gui {

class QtDialogs : public Dialogs {
 public:
  void Message(const std::string& text) override;
  std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                   const std::string& defaultText) override;
  int Ask(const std::string& tipText) override;
  bool UserPass(std::string& username, std::string& password) override;
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter) override;
  std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                      const std::string& defaultExtension) override;
  std::optional<TColor> Color(const std::string& title) override;
};

// A filter in the "description|pattern|description|pattern" form as Qt's name filters:
// "Text files|*.txt;*.log" gives "Text files (*.txt *.log)". "*.*" stands for every file,
// as it does on the system the form comes from. A description without a pattern is dropped.
QStringList NameFilters(const std::string& filter);

}  // namespace velmora::library::gui
