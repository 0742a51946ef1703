/*
 * Runs every dialog modally, either for a person or, once SetDialogAnswerer has stored a non-empty
 * answerer in a function-local static, for that answerer. A zero-delay timer calls the answerer
 * after exec has started the dialog's loop. Any exception it raises, or a dialog it left open, is
 * carried out of exec and rethrown.
 */
#include "library/gui/dialog_runner.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <exception>
#include <utility>

#include "toolkit/core/exceptions.h"

namespace velmora::library::gui {
namespace {

DialogAnswerer& Answerer() {
  static DialogAnswerer answerer;
  return answerer;
}

std::string TitleOf(const QDialog& dialog) { return dialog.windowTitle().toStdString(); }

}  // namespace

void SetDialogAnswerer(DialogAnswerer answerer) { Answerer() = std::move(answerer); }

int RunModal(QDialog& dialog) {
  if (!Answerer()) return dialog.exec();
  // A copy, so an answerer that calls SetDialogAnswerer while it acts still runs to its end.
  const DialogAnswerer answerer = Answerer();
  // The desktop's own file and colour dialogs are no widgets of ours to act on.
  if (auto* files = qobject_cast<QFileDialog*>(&dialog)) files->setOption(QFileDialog::DontUseNativeDialog);
  if (auto* colours = qobject_cast<QColorDialog*>(&dialog)) colours->setOption(QColorDialog::DontUseNativeDialog);
  std::exception_ptr failure;
  QTimer::singleShot(0, &dialog, [&] {
    try {
      answerer(dialog);
    } catch (...) {
      failure = std::current_exception();
    }
    if (dialog.isVisible()) {
      if (!failure) {
        failure = std::make_exception_ptr(toolkit::Exception("The dialog \"" + TitleOf(dialog) + "\" was left open"));
      }
      // Closing the dialog ends exec, so RunModal never waits on a dialog the answerer abandoned.
      dialog.done(QDialog::Rejected);
    }
  });
  const int result = dialog.exec();
  if (failure) std::rethrow_exception(failure);
  return result;
}

DialogAnswerer NoDisplayAnswerer() {
  return [](QDialog& dialog) {
    throw toolkit::Exception("Cannot show the dialog \"" + TitleOf(dialog) + "\": there is no display to show it on");
  };
}

}  // namespace velmora::library::gui
