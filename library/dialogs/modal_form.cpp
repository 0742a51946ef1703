/*
 * Implements the modal-result plumbing shared by the library's dialog forms. Buttons are wired to
 * done() with their result, AddButtons lays out the usual two-button row, and keyPressEvent sends
 * Escape to the registered cancel button. cancel_button_ starts null, so until SetCancelButton
 * runs, Escape falls through to QDialog.
 */
#include "library/dialogs/modal_form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace velmora::library::dialogs {

ModalForm::ModalForm(QWidget* parent) : QDialog(parent) {
  // A dialog border with the system menu and the close box only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
}

void ModalForm::SetModalResult(QPushButton* button, int result) {
  // A focused auto-default button would take over Enter in a dialog, overriding the button chosen
  // by SetDefaultButton.
  button->setAutoDefault(false);
  // done() ends exec() with result, so the caller's exec() returns kModalYes, kModalOk and so on.
  connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
}

void ModalForm::SetDefaultButton(QPushButton* button) { button->setDefault(true); }

QWidget* ModalForm::WindowPanel(QWidget* parent, const char* name, bool border) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(border ? QFrame::Box : QFrame::NoFrame);
  panel->setFrameShadow(QFrame::Plain);
  panel->setBackgroundRole(QPalette::Base);
  panel->setAutoFillBackground(true);
  return panel;
}

void ModalForm::AddButtons(QWidget* panel, const QMargins& margins, const ButtonKind& left, const ButtonKind& right) {
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(margins);
  auto make = [&](const ButtonKind& kind, const char* name) {
    auto* button = new QPushButton(style()->standardIcon(kind.icon), kind.caption, panel);
    button->setObjectName(name);
    button->setFixedWidth(75);
    SetModalResult(button, kind.result);
    return button;
  };
  QPushButton* first = make(left, "BitBtn1");
  QPushButton* second = make(right, "BitBtn2");
  layout->addWidget(first);
  layout->addStretch();
  layout->addWidget(second);
  // The left button answers Enter and the right one Escape, whatever results they carry.
  SetDefaultButton(first);
  SetCancelButton(second);
}

void ModalForm::keyPressEvent(QKeyEvent* event) {
  // Escape with a modifier, or with no cancel button, goes to QDialog, whose handler calls
  // reject() and so ends the form with kModalCancel.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && cancel_button_ != nullptr) {
    cancel_button_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace velmora::library::dialogs
