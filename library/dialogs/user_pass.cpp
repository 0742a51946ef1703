/*
 * Builds the user name and password form: two captioned edit fields stacked in the form's vertical
 * layout, then a borderless panel holding ModalForm's OK and Cancel buttons. The getters and
 * setters read and write the edits directly, so a caller fills in values before exec() and reads
 * them after it returns kModalOk.
 */
#include "library/dialogs/user_pass.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velmora::library::dialogs {
namespace {

// Puts a group box holding one line edit into parent's layout. parent must already have a layout,
// which is why the constructor creates its QVBoxLayout first.
QLineEdit* FieldIn(QWidget* parent, const char* groupName, const QString& caption, const char* editName) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(groupName);
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(6, 0, 6, 2);
  auto* edit = new QLineEdit(group);
  edit->setObjectName(editName);
  layout->addWidget(edit);
  parent->layout()->addWidget(group);
  return edit;
}

}  // namespace

TfrmUserPass::TfrmUserPass(QWidget* parent) : ModalForm(parent) {
  setObjectName("frmUserPass");
  setWindowTitle("Enter your Username and Password");
  setFixedSize(320, 117);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 0);
  layout->setSpacing(0);
  // The password field comes second, so it sits under the user name field.
  username_ = FieldIn(this, "GroupBox1", tr("&Username"), "txtUsername");
  password_ = FieldIn(this, "GroupBox2", tr("&Password"), "txtPassword");
  // Password echo hides the typed text; the style sheet chooses the mask character.
  password_->setEchoMode(QLineEdit::Password);
  password_->setStyleSheet("lineedit-password-character: 42");  // "*"

  // A plain widget, unlike TfrmAsk's bordered WindowPanel, so the buttons sit on the form's own
  // background.
  auto* panel1 = new QWidget(this);
  panel1->setObjectName("Panel1");
  AddButtons(panel1, QMargins(4, 2, 4, 2), {QStyle::SP_DialogOkButton, tr("&OK"), kModalOk},
             {QStyle::SP_DialogCancelButton, tr("&Cancel"), kModalCancel});
  layout->addWidget(panel1);
}

void TfrmUserPass::SetUsername(const QString& text) { username_->setText(text); }
void TfrmUserPass::SetPassword(const QString& text) { password_->setText(text); }
QString TfrmUserPass::Username() const { return username_->text(); }
QString TfrmUserPass::Password() const { return password_->text(); }

}  // namespace velmora::library::dialogs
