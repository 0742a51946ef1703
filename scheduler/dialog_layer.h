// Every modal dialog Veltimer shows goes through one TDialogLayer, so that tests can
// answer message boxes, file choosers and entry dialogs by overriding Exec.
#pragma once

#include <QString>
#include <functional>

#include "toolkit/gui/file_dialogs.h"

class QDialog;
class QDialogButtonBox;
class QWidget;

namespace velmora::scheduler {

// The filter of the file choosers for entries, in the "description|patterns|..." form.
inline constexpr const char* kEntryFileFilter =
    "Velmora and Executable Files|*.Velmora;*.Velquick;*.Velolder;*.exe;*.com;*.cmd;*.lnk|Any File (*.*)|*.*";
inline constexpr const char* kAnyFileFilter = "Any File (*.*)|*.*";

using toolkit::QtNameFilters;

class TDialogLayer {
 public:
  virtual ~TDialogLayer() = default;

  // Shows the dialog modally and returns its result (QDialog::Accepted or Rejected).
  virtual int Exec(QDialog& dialog);

  // A message box with the caption "Veltimer" and an OK button.
  void ShowMessage(QWidget* parent, const QString& text);
  // An open-file chooser preset to fileName; on OK, fileName is the chosen file's full path.
  bool OpenFileName(QWidget* parent, const QString& objectName, const QString& title, const QString& filter,
                    QString& fileName);
  // Runs work; a failure of the class layer (a schedule file that cannot be read or
  // written) is shown in a message box. True when work finished.
  bool Guarded(QWidget* parent, const std::function<void()>& work);
};

// OK and Cancel for the bottom of a dialog, named OKButton and CancelButton. OK calls onOk,
// or accepts the dialog when onOk is empty; Cancel rejects it.
QDialogButtonBox* MakeOkCancel(QDialog& dialog, std::function<void()> onOk = {});

}  // namespace velmora::scheduler
