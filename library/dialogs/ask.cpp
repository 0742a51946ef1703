#include "library/dialogs/ask.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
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
  layout->addWidget(panel2, 1);

  QWidget* panel1 = WindowPanel(this, "Panel1", true);
  panel1->setFixedHeight(34);
  auto* buttons = new QHBoxLayout(panel1);
  buttons->setContentsMargins(8, 4, 8, 4);
  auto* yes = new QPushButton(style()->standardIcon(QStyle::SP_DialogYesButton), tr("&Yes"), panel1);
  yes->setObjectName("BitBtn1");
  auto* no = new QPushButton(style()->standardIcon(QStyle::SP_DialogNoButton), tr("&No"), panel1);
  no->setObjectName("BitBtn2");
  for (QPushButton* button : {yes, no}) button->setFixedWidth(75);
  buttons->addWidget(yes);
  buttons->addStretch();
  buttons->addWidget(no);
  layout->addWidget(panel1);

  SetModalResult(yes, kModalYes);
  SetModalResult(no, kModalNo);
  SetDefaultButton(yes);
  SetCancelButton(no);
  SetQuestion("Question Here?\n\n");
}

void TfrmAsk::SetQuestion(const QString& text) {
  memo_->setPlainText(text);
  // Centre every line, the ones added by the text included.
  QTextCursor cursor(memo_->document());
  cursor.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.mergeBlockFormat(centred);
}

}  // namespace velmora::library::dialogs
