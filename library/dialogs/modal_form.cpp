#include "library/dialogs/modal_form.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

namespace velmora::library::dialogs {

ModalForm::ModalForm(QWidget* parent) : QDialog(parent) {
  // A dialog border with the system menu and the close box only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
}

void ModalForm::SetModalResult(QPushButton* button, int result) {
  button->setAutoDefault(false);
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

void ModalForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && cancel_button_ != nullptr) {
    cancel_button_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace velmora::library::dialogs
