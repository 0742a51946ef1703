// The file name box of the editors and the two entry dialogs of the schedule editor:
// TfrmDLGFile for a file-change watch, TfrmDLGExact for an exact-time entry.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "scheduler/schedule_file.h"

class QLineEdit;
class QSpinBox;

namespace velmora::scheduler {

class TDialogLayer;

// A file name box: a line to type in and a button that opens a file chooser.
class TFileNameEdit : public QWidget {
 public:
  TFileNameEdit(TDialogLayer& dialogs, const QString& objectName, const QString& dialogTitle, const QString& filter,
                QWidget* parent = nullptr);

  QString FileName() const;
  void SetFileName(const QString& fileName);
  // Called after every change of the name, typed or chosen.
  void SetOnChange(std::function<void()> onChange) { on_change_ = std::move(onChange); }
  QLineEdit* Edit() const { return edit_; }

 private:
  void Browse();

  TDialogLayer& dialogs_;
  QString dialog_title_;
  QString filter_;
  QLineEdit* edit_;
  std::function<void()> on_change_;
};

// "File Monitor Entry": the file to watch, its current stamp, the script to start.
class TfrmDLGFile : public QDialog {
 public:
  explicit TfrmDLGFile(TDialogLayer& dialogs, QWidget* parent = nullptr);

  // Presets the three boxes from a row.
  void SetLine(const ScheduleLine& line);
  // The row to store: the file, its stamp computed now, the script.
  ScheduleLine Line() const;

  // Shows the watched file's current stamp when that file exists.
  void feFileChange();

 private:
  TFileNameEdit* feFile_;
  QLineEdit* txtCheckSum_;
  TFileNameEdit* feScript_;
};

// "Exact Time Entry Editor": hour, minute and the file to start.
class TfrmDLGExact : public QDialog {
 public:
  explicit TfrmDLGExact(TDialogLayer& dialogs, QWidget* parent = nullptr);

  void SetTime(int hour, int minute);
  // Presets from a row; an hour or minute that is not a number shows as 0.
  void SetLine(const ScheduleLine& line);
  // Hour and minute in decimal without leading zeros, and the file.
  ScheduleLine Line() const;

 private:
  QSpinBox* seHour_;
  QSpinBox* seMinute_;
  TFileNameEdit* feFilename_;
};

}  // namespace velmora::scheduler
