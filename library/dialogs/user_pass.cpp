#include "library/dialogs/user_pass.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace velmora::library::dialogs {
namespace {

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
  username_ = FieldIn(this, "GroupBox1", tr("&Username"), "txtUsername");
  password_ = FieldIn(this, "GroupBox2", tr("&Password"), "txtPassword");
  password_->setEchoMode(QLineEdit::Password);
  password_->setStyleSheet("lineedit-password-character: 42");  // "*"

  auto* panel1 = new QWidget(this);
  panel1->setObjectName("Panel1");
  auto* buttons = new QHBoxLayout(panel1);
  buttons->setContentsMargins(4, 2, 4, 2);
  auto* ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("&OK"), panel1);
  ok->setObjectName("BitBtn1");
  auto* cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("&Cancel"), panel1);
  cancel->setObjectName("BitBtn2");
  for (QPushButton* button : {ok, cancel}) button->setFixedWidth(75);
  buttons->addWidget(ok);
  buttons->addStretch();
  buttons->addWidget(cancel);
  layout->addWidget(panel1);

  SetModalResult(ok, kModalOk);
  SetModalResult(cancel, kModalCancel);
  SetDefaultButton(ok);
  SetCancelButton(cancel);
}

void TfrmUserPass::SetUsername(const QString& text) { username_->setText(text); }
void TfrmUserPass::SetPassword(const QString& text) { password_->setText(text); }
QString TfrmUserPass::Username() const { return username_->text(); }
QString TfrmUserPass::Password() const { return password_->text(); }

}  // namespace velmora::library::dialogs
