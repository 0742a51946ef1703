// TfrmAsk: the yes/no question of dlgAsk. Yes ends it with kModalYes, No and Escape with
// kModalNo, the close box with kModalCancel.
#pragma once

#include "library/dialogs/modal_form.h"

class QTextEdit;

namespace velmora::library::dialogs {

class TfrmAsk : public ModalForm {
 public:
  explicit TfrmAsk(QWidget* parent = nullptr);

  // Replaces the question shown in the memo.
  void SetQuestion(const QString& text);

 private:
  QTextEdit* memo_;
};

}  // namespace velmora::library::dialogs
