/*
 * Routes every modal dialog through the virtual Exec, so a test that overrides it can answer
 * message boxes, file choosers and the editors' own dialogs. Guarded turns a class-layer exception
 * into a message box, and MakeOkCancel builds the shared button row.
 */
#include "scheduler/dialog_layer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "toolkit/core/exceptions.h"

namespace velmora::scheduler {

int TDialogLayer::Exec(QDialog& dialog) { return dialog.exec(); }

void TDialogLayer::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Veltimer"), text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("dlgMessage"));
  Exec(box);
}

bool TDialogLayer::OpenFileName(QWidget* parent, const QString& objectName, const QString& title,
                                const QString& filter, QString& fileName) {
  QFileDialog dialog(parent, title);
  toolkit::SetUpOpenChooser(dialog, objectName, filter);
  toolkit::PresetFileChooser(dialog, fileName);
  // The check short-circuits: on Cancel ChosenFile is never called, so fileName keeps its preset
  // value.
  return Exec(dialog) == QDialog::Accepted && toolkit::ChosenFile(dialog, fileName);
}

bool TDialogLayer::Guarded(QWidget* parent, const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const toolkit::Exception& error) {
    ShowMessage(parent, QString::fromStdString(error.Message()));
    return false;
  }
}

QDialogButtonBox* MakeOkCancel(QDialog& dialog, std::function<void()> onOk) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
  if (onOk) {
    // With onOk given, OK alone does not close the dialog, so onOk must call accept itself.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, std::move(onOk));
  } else {
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  }
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

}  // namespace velmora::scheduler
