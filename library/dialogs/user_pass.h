// TfrmUserPass: the user name and password form of dlgUserPass. OK ends it with kModalOk;
// Cancel, Escape and the close box with kModalCancel.
#pragma once

#include "library/dialogs/modal_form.h"

class QLineEdit;

namespace velmora::library::dialogs {

class TfrmUserPass : public ModalForm {
 public:
  explicit TfrmUserPass(QWidget* parent = nullptr);

  void SetUsername(const QString& text);
  void SetPassword(const QString& text);
  QString Username() const;
  QString Password() const;

 private:
  QLineEdit* username_;
  QLineEdit* password_;
};

}  // namespace velmora::library::dialogs
