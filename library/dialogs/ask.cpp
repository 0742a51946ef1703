/*
 * Builds the yes/no question form: a borderless read-only memo above a bordered button panel, with
 * ModalForm's Yes and No buttons ending it. The constructor finishes by calling SetQuestion, so a
 * new form shows placeholder text until a caller replaces it.
 */
#include "library/dialogs/ask.h"

#include <QTextEdit>
#include <QVBoxLayout>

namespace velmora::library::dialogs {

TfrmAsk::TfrmAsk(QWidget* parent) : ModalForm(parent) {
  setObjectName("frmAsk");
  setWindowTitle("Question");
  setFixedSize(457, 122);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  QWidget* panel2 = WindowPanel(this, "Panel2", false);
  auto* questionLayout = new QVBoxLayout(panel2);
  questionLayout->setContentsMargins(0, 0, 0, 0);
  memo_ = new QTextEdit(panel2);
  memo_->setObjectName("Memo1");
  memo_->setFrameShape(QFrame::NoFrame);
  memo_->setReadOnly(true);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo_->setWordWrapMode(QTextOption::WordWrap);
  QFont font("Arial");
  font.setPixelSize(13);
  memo_->setFont(font);
  questionLayout->addWidget(memo_);
  // Stretch factor 1 gives the memo panel all the height the 34-pixel button panel leaves free.
  layout->addWidget(panel2, 1);

  QWidget* panel1 = WindowPanel(this, "Panel1", true);
  panel1->setFixedHeight(34);
  AddButtons(panel1, QMargins(8, 4, 8, 4), {QStyle::SP_DialogYesButton, tr("&Yes"), kModalYes},
             {QStyle::SP_DialogNoButton, tr("&No"), kModalNo});
  layout->addWidget(panel1);
  // Runs last because SetQuestion writes into memo_, which must exist by then.
  SetQuestion("Question Here?\n\n");
}

void TfrmAsk::SetQuestion(const QString& text) {
  memo_->setPlainText(text);
  // Centre every line, the ones added by the text included.
  QTextCursor cursor(memo_->document());
  // Selecting the whole document reaches every block, so each line of a multi-line question is
  // centred.
  cursor.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  // A merge changes only the alignment and keeps the blocks' other formatting.
  cursor.mergeBlockFormat(centred);
}

}  // namespace velmora::library::dialogs
