/*
 * Builds the file name box and the two dialogs that each edit one schedule row. A dialog is preset
 * from a ScheduleLine with SetLine, run by its caller, and read back with Line. The file boxes
 * open their chooser through the shared TDialogLayer, so choosing a file goes through the same
 * Exec as every other dialog.
 */
#include "scheduler/entry_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "scheduler/dialog_layer.h"
#include "toolkit/core/fileio.h"
#include "toolkit/core/text.h"

namespace velmora::scheduler {

namespace {

// Parses text through TryStrToInt and returns fallback when that reports failure; for example "7"
// gives 7, while "" or "x" give the fallback.
int NumberOr(const std::string& text, int fallback) {
  std::int32_t value = 0;
  return toolkit::TryStrToInt(text, value) ? value : fallback;
}

}  // namespace

TFileNameEdit::TFileNameEdit(TDialogLayer& dialogs, const QString& objectName, const QString& dialogTitle,
                             const QString& filter, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), dialog_title_(dialogTitle), filter_(filter), edit_(new QLineEdit(this)) {
  setObjectName(objectName);
  edit_->setObjectName(objectName + QStringLiteral("Edit"));
  edit_->setMinimumWidth(320);
  auto* browse = new QToolButton(this);
  browse->setObjectName(objectName + QStringLiteral("Browse"));
  browse->setText(QStringLiteral("..."));
  browse->setToolTip(dialogTitle);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit_, 1);
  layout->addWidget(browse);
  // textChanged fires both for typing and for setText, so SetFileName also calls on_change_. The
  // check covers the time before SetOnChange is called.
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    if (on_change_) on_change_();
  });
  connect(browse, &QToolButton::clicked, this, [this] { Browse(); });
}

QString TFileNameEdit::FileName() const { return edit_->text(); }

void TFileNameEdit::SetFileName(const QString& fileName) { edit_->setText(fileName); }

void TFileNameEdit::Browse() {
  QString fileName = FileName();
  // The chooser opens at the current text and is named after the box plus "Dialog", e.g.
  // feFileDialog. On Cancel the text is left as it was.
  if (dialogs_.OpenFileName(this, objectName() + QStringLiteral("Dialog"), dialog_title_, filter_, fileName)) {
    SetFileName(fileName);
  }
}

TfrmDLGFile::TfrmDLGFile(TDialogLayer& dialogs, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDLGFile"));
  setWindowTitle(QStringLiteral("File Monitor Entry"));
  feFile_ = new TFileNameEdit(dialogs, QStringLiteral("feFile"), QStringLiteral("File to Monitor"),
                              QString::fromLatin1(kAnyFileFilter), this);
  txtCheckSum_ = new QLineEdit(this);
  txtCheckSum_->setObjectName(QStringLiteral("txtCheckSum"));
  txtCheckSum_->setReadOnly(true);
  feScript_ = new TFileNameEdit(dialogs, QStringLiteral("feScript"), QStringLiteral("Script to Run"),
                                QString::fromLatin1(kEntryFileFilter), this);

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("File To Monitor : "), feFile_);
  form->addRow(QStringLiteral("Check Sum : "), txtCheckSum_);
  form->addRow(QStringLiteral("Script to Launch : "), feScript_);
  layout->addLayout(form);
  layout->addWidget(MakeOkCancel(*this));

  // Both boxes refresh the stamp, so changing the script also shows the watched file's current
  // stamp.
  feFile_->SetOnChange([this] { feFileChange(); });
  feScript_->SetOnChange([this] { feFileChange(); });
}

void TfrmDLGFile::feFileChange() {
  const std::string file = feFile_->FileName().toStdString();
  // When the file does not exist, the box keeps whatever it showed before.
  if (toolkit::FileExists(file)) txtCheckSum_->setText(QString::number(FileAge(file)));
}

void TfrmDLGFile::SetLine(const ScheduleLine& line) {
  feFile_->SetFileName(QString::fromStdString(line.first));
  txtCheckSum_->setText(QString::fromStdString(line.second));
  feScript_->SetFileName(QString::fromStdString(line.entry));
  // The stored stamp set above stays only when the watched file is missing. For an existing file,
  // this call replaces it with the current stamp.
  feFileChange();
}

ScheduleLine TfrmDLGFile::Line() const {
  const std::string file = feFile_->FileName().toStdString();
  // The stamp is computed again here rather than taken from txtCheckSum_, so OK stores the file's
  // stamp at the moment the row is read.
  return ScheduleLine{file, toolkit::IntToStr(FileAge(file)), feScript_->FileName().toStdString()};
}

TfrmDLGExact::TfrmDLGExact(TDialogLayer& dialogs, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDLGExact"));
  setWindowTitle(QStringLiteral("Exact Time Entry Editor"));
  seHour_ = new QSpinBox(this);
  seHour_->setObjectName(QStringLiteral("seHour"));
  seMinute_ = new QSpinBox(this);
  seMinute_->setObjectName(QStringLiteral("seMinute"));
  for (QSpinBox* box : {seHour_, seMinute_}) box->setRange(0, 59);
  feFilename_ = new TFileNameEdit(dialogs, QStringLiteral("feFilename"), QStringLiteral("Select File to Execute"),
                                  QString::fromLatin1(kEntryFileFilter), this);

  auto* time = new QHBoxLayout;
  time->addWidget(seHour_);
  time->addWidget(seMinute_);
  time->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Set Time (HH:SS) : "), time);
  form->addRow(QStringLiteral("Script Filename : "), feFilename_);
  layout->addLayout(form);
  layout->addWidget(MakeOkCancel(*this));
}

void TfrmDLGExact::SetTime(int hour, int minute) {
  seHour_->setValue(hour);
  seMinute_->setValue(minute);
}

void TfrmDLGExact::SetLine(const ScheduleLine& line) {
  // A number outside 0..59 is clamped by the spin box; e.g. the row {"9", "75", ...} presets 9 and
  // 59.
  SetTime(NumberOr(line.first, 0), NumberOr(line.second, 0));
  feFilename_->SetFileName(QString::fromStdString(line.entry));
}

ScheduleLine TfrmDLGExact::Line() const {
  return ScheduleLine{toolkit::IntToStr(seHour_->value()), toolkit::IntToStr(seMinute_->value()),
                      feFilename_->FileName().toStdString()};
}

}  // namespace velmora::scheduler
