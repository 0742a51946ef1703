// Every dialog of the library runs through RunModal, so something other than a person can
// answer it: a test presses its buttons or types into its fields, and a program running
// without a display refuses it with a run-time error instead of waiting for ever.
#pragma once

#include <functional>

class QDialog;

namespace velmora::library::gui {

// Acts on a dialog that is open and waiting, as its user would (clicking a button,
// pressing a key, typing, closing the window), or raises to refuse it.
using DialogAnswerer = std::function<void(QDialog& dialog)>;

// Sets the answerer of every dialog from now on; an empty one lets the user answer.
void SetDialogAnswerer(DialogAnswerer answerer);

// Shows the dialog modally and gives its result. With an answerer set, the answerer acts
// once the dialog is showing; if it raises, or leaves the dialog open, the dialog closes and
// RunModal raises that error (or a run-time error saying the dialog was left open).
int RunModal(QDialog& dialog);

// The answerer of a program that has no display: every dialog is a run-time error that
// names it.
DialogAnswerer NoDisplayAnswerer();

}  // namespace velmora::library::gui
