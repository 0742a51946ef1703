/*
 * Builds the three dialogs declared in the header and converts between their widgets and plain
 * values. Each constructor fills its widgets from a TProjectHeader, TSnipet or TToDo, and the
 * matching getter reads the widgets back into a fresh value, so nothing is written anywhere until
 * the caller takes that value. Text crosses between std::string and QString as UTF-8 in both
 * directions. Date fields go through DateBox and DateText, which keep a stored date text that does
 * not parse, so opening and accepting a dialog does not rewrite it. The to-do dialog keeps its
 * notes to one line of at most kNotesLimit characters while the user types.
 */
#include "ide/project_dialogs.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ide/dialogs.h"
#include "ide/lexer.h"
#include "library/shell.h"

namespace velmora::ide {

namespace {

// The size is passed explicitly, so an embedded zero byte is converted rather than ending the
// text.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// The longest notes a to-do keeps; KeepNotesOneLine cuts anything past it.
constexpr int kNotesLimit = 255;
// State indexes of the selector entries. They are not stack positions: the selector's handler maps
// kNotesPage to page 1 and everything else to page 0.
constexpr int kGeneralPage = 0;
constexpr int kNotesPage = 3;

QLineEdit* LineEdit(QWidget* parent, const char* name, const std::string& text) {
  auto* edit = new QLineEdit(FromUtf8(text), parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

// A date box shows a stored date text; a text that is no date in a known format is shown
// as today but written back unchanged unless the user picks another day.
constexpr const char* kUnparsedProperty = "unparsedText";
constexpr const char* kShownProperty = "shownDate";

// The locale's short format is tried first, then ISO (for example "2024-03-05"). A text that
// neither accepts gives an invalid date, which DateBox treats as unparsed.
QDate ParseDate(const QString& text) {
  QDate date = QLocale::system().toDate(text, ShortDateFormat());
  if (!date.isValid()) date = QDate::fromString(text, Qt::ISODate);
  return date;
}

// Only an unparsed text sets kUnparsedProperty. kShownProperty records the day first shown, either
// the parsed date or today, so DateText can tell whether the user changed it.
QDateEdit* DateBox(QWidget* parent, const char* name, const std::string& text) {
  auto* box = new QDateEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setDisplayFormat(ShortDateFormat());
  box->setCalendarPopup(true);
  const QDate date = ParseDate(FromUtf8(text));
  box->setDate(date.isValid() ? date : QDate::currentDate());
  if (!date.isValid()) box->setProperty(kUnparsedProperty, FromUtf8(text));
  box->setProperty(kShownProperty, box->date());
  return box;
}

// A box opened on "sometime" shows today and gives back "sometime" as long as it still shows that
// day. Once another day is chosen, the box gives back that day in the short format. A parsed date
// always comes back reformatted.
std::string DateText(const QDateEdit* box) {
  const QVariant unparsed = box->property(kUnparsedProperty);
  if (unparsed.isValid() && box->date() == box->property(kShownProperty).toDate()) return ToUtf8(unparsed.toString());
  return ShortDate(box->date());
}

// Editable with NoInsert, so a typed category is returned by currentText but never added to the
// six listed choices.
QComboBox* CategoryBox(QWidget* parent, const char* name, const std::string& text) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItems({QStringLiteral("General"), QStringLiteral("Windows"), QStringLiteral("Graphics"),
                 QStringLiteral("Example"), QStringLiteral("Feature Demo"), QStringLiteral("System")});
  // Set after the items are added, so a stored value that is not in the list still shows as typed.
  box->setEditText(FromUtf8(text));
  return box;
}

}  // namespace

// The lookarounds match only a lone "yy". For example, "M/d/yy" becomes "M/d/yyyy", while
// "dd.MM.yyyy" is left as it is, because no pair inside "yyyy" stands alone.
QString ShortDateFormat() {
  QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
  static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
  return format.replace(twoDigitYear, QStringLiteral("yyyy"));
}

std::string ShortDate(const QDate& date) { return ToUtf8(QLocale::system().toString(date, ShortDateFormat())); }

// The date part uses the four-digit year format; the time uses the locale's plain short time
// format.
std::string ShortDateTimeNow() {
  return ShortDate(QDate::currentDate()) + " " +
         ToUtf8(QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat));
}

std::string CurrentUserName() { return library::strGetUserName(); }

// ---- TfrmDLGProjectProperties -------------------------------------------------------------

TfrmDLGProjectProperties::TfrmDLGProjectProperties(const TProjectHeader& header, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfrmDLGProjectProperties"));
  setWindowTitle(QStringLiteral("Project Properties"));
  resize(560, 380);

  selector_ = new QTreeWidget(this);
  selector_->setObjectName(QStringLiteral("tvSelector"));
  selector_->setHeaderHidden(true);
  selector_->setRootIsDecorated(false);
  selector_->setMaximumWidth(140);
  pages_ = new QStackedWidget(this);

  auto* general = new QWidget(pages_);
  general->setObjectName(QStringLiteral("tsGeneral"));
  name_ = LineEdit(general, "txtProject_Name", header.name);
  description_ = LineEdit(general, "txtProject_Desc", header.description);
  created_by_ = LineEdit(general, "txtProject_Created", header.createdBy);
  modified_by_ = LineEdit(general, "txtProject_Modified", header.modifiedBy);
  created_date_ = DateBox(general, "deProject_Created", header.createdDate);
  modified_date_ = DateBox(general, "deProject_Modified", header.modifiedDate);
  category_ = CategoryBox(general, "cboProject_Cat01", header.category);
  sub_category_ = CategoryBox(general, "cboProject_Cat02", header.subCategory);
  auto* form = new QFormLayout(general);
  auto* title = new QLabel(QStringLiteral("<b>General Properties</b>"), general);
  form->addRow(title);
  form->addRow(QStringLiteral("Project Name : "), name_);
  form->addRow(QStringLiteral("Quick Description : "), description_);
  form->addRow(QStringLiteral("Created By : "), created_by_);
  form->addRow(QStringLiteral("Created On : "), created_date_);
  form->addRow(QStringLiteral("Modified By : "), modified_by_);
  form->addRow(QStringLiteral("Modified On : "), modified_date_);
  form->addRow(QStringLiteral("Category : "), category_);
  form->addRow(QStringLiteral("Sub Category : "), sub_category_);

  auto* notesPage = new QWidget(pages_);
  notesPage->setObjectName(QStringLiteral("tsNotes"));
  notes_ = new QPlainTextEdit(notesPage);
  notes_->setObjectName(QStringLiteral("memProject_Notes"));
  QStringList lines;
  for (const std::string& line : header.notes) lines << FromUtf8(line);
  notes_->setPlainText(lines.join(u'\n'));
  auto* notesLayout = new QVBoxLayout(notesPage);
  notesLayout->addWidget(new QLabel(QStringLiteral("<b>Project Notes</b>"), notesPage));
  notesLayout->addWidget(notes_);

  pages_->addWidget(general);
  pages_->addWidget(notesPage);
  // Each entry stores its state index in UserRole, and the handler below reads it back to choose
  // the page.
  for (const auto& [caption, stateIndex] : {std::pair{"General", kGeneralPage}, std::pair{"Notes", kNotesPage}}) {
    auto* entry = new QTreeWidgetItem(selector_, {QString::fromLatin1(caption)});
    entry->setData(0, Qt::UserRole, stateIndex);
  }
  // A null current item, as during clearing, leaves the shown page as it is.
  connect(selector_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* entry) {
    if (entry == nullptr) return;
    pages_->setCurrentIndex(entry->data(0, Qt::UserRole).toInt() == kNotesPage ? 1 : 0);
  });
  // Selecting the first entry fires the handler, so the dialog opens on the general page.
  selector_->setCurrentItem(selector_->topLevelItem(0));
  LayOutSelectorDialog(*this, selector_, pages_);
}

TProjectHeader TfrmDLGProjectProperties::Header() const {
  TProjectHeader header;
  header.name = ToUtf8(name_->text());
  header.description = ToUtf8(description_->text());
  header.createdBy = ToUtf8(created_by_->text());
  header.modifiedBy = ToUtf8(modified_by_->text());
  header.createdDate = DateText(created_date_);
  header.modifiedDate = DateText(modified_date_);
  header.category = ToUtf8(category_->currentText());
  header.subCategory = ToUtf8(sub_category_->currentText());
  // Empty notes give an empty vector rather than one empty line. Otherwise each "\n" splits a
  // line, so a trailing line break gives a trailing empty line.
  const QString notes = notes_->toPlainText();
  if (!notes.isEmpty()) {
    for (const QString& line : notes.split(u'\n')) header.notes.push_back(ToUtf8(line));
  }
  return header;
}

// ---- TfrmDLGSnipet --------------------------------------------------------------------------

TfrmDLGSnipet::TfrmDLGSnipet(const TSnipet& snipet, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfrmDLGSnipet"));
  setWindowTitle(QStringLiteral("Snipet Editor"));
  resize(560, 420);
  const QString hint = QStringLiteral("Enter a name for your snipet");
  name_ = LineEdit(this, "txtSnipet_Name", snipet.name);
  name_->setPlaceholderText(hint);
  created_by_ = LineEdit(this, "txtSnipet_CreatedBy", snipet.createdBy);
  created_by_->setPlaceholderText(hint);
  created_on_ = DateBox(this, "deSnipet_CreatedOn", snipet.createdOn);

  content_ = new QsciScintilla(this);
  content_->setObjectName(QStringLiteral("synSnipet"));
  content_->setUtf8(true);
  content_->setEolMode(QsciScintilla::EolUnix);
  content_->setLexer(new TVelmoraLexer(content_));
  content_->setFont(TVelmoraLexer::EditorFont());
  // The line-number margin is sized to the width of the text "0000", which is four digits.
  content_->setMarginWidth(0, QStringLiteral("0000"));
  content_->setMarginLineNumbers(0, true);
  // The editor shows the snippet as one text; Snipet() splits it back into lines with SnipetLines.
  content_->setText(FromUtf8(SnipetText(snipet)));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Snipet Name : "), name_);
  form->addRow(QStringLiteral("Created By : "), created_by_);
  form->addRow(QStringLiteral("Created On : "), created_on_);
  form->addRow(new QLabel(QStringLiteral("Content : "), this));
  QDialogButtonBox* buttons = OkCancelButtons(*this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(content_, 1);
  layout->addWidget(buttons);

  // A snippet without a name would be a hidden file nobody sees in the list.
  auto needName = [this] { ok_->setEnabled(!name_->text().trimmed().isEmpty()); };
  connect(name_, &QLineEdit::textChanged, this, needName);
  needName();
}

TSnipet TfrmDLGSnipet::Snipet() const {
  TSnipet snipet;
  snipet.name = ToUtf8(name_->text());
  snipet.createdBy = ToUtf8(created_by_->text());
  snipet.createdOn = DateText(created_on_);
  snipet.content = SnipetLines(ToUtf8(content_->text()));
  return snipet;
}

// ---- TfrmDLGToDo ----------------------------------------------------------------------------

TfrmDLGToDo::TfrmDLGToDo(const TToDo& toDo, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfrmDLGToDo"));
  setWindowTitle(QStringLiteral("To Do Edit"));
  resize(420, 220);
  complete_ = new QCheckBox(QStringLiteral("Is Task Completed ?"), this);
  complete_->setObjectName(QStringLiteral("chkToDo_Complete"));
  complete_->setChecked(toDo.done);
  title_ = LineEdit(this, "txtProject_Name1", toDo.title);
  // The pattern allows any text without "|". The validator rejects a typed or pasted "|", so the
  // title can never add a field to the encoded entry.
  title_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|]*")), title_));
  notes_ = new QPlainTextEdit(this);
  notes_->setObjectName(QStringLiteral("memToDo_Notes"));
  notes_->setPlainText(FromUtf8(toDo.notes));
  // Tab moves to the next widget instead of inserting a tab character.
  notes_->setTabChangesFocus(true);
  // The filter catches Return and Enter in the notes before the editor inserts a line break.
  notes_->installEventFilter(this);
  // Called once for the loaded notes, so notes that are too long or hold line breaks are fitted
  // before the dialog shows them.
  KeepNotesOneLine();
  connect(notes_, &QPlainTextEdit::textChanged, this, &TfrmDLGToDo::KeepNotesOneLine);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Completed : "), complete_);
  form->addRow(QStringLiteral("To Do Title : "), title_);
  form->addRow(QStringLiteral("Notes : "), notes_);
  QDialogButtonBox* buttons = OkCancelButtons(*this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form, 1);
  layout->addWidget(buttons);
}

TToDo TfrmDLGToDo::ToDo() const {
  TToDo toDo;
  toDo.done = complete_->isChecked();
  toDo.title = ToUtf8(title_->text());
  toDo.notes = ToUtf8(notes_->toPlainText());
  return toDo;
}

// Returning true consumes the key, so the editor never sees it; every other event goes to the base
// handler.
bool TfrmDLGToDo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == notes_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Pasted line breaks become blanks and text past the limit is cut, so the notes always fit
// one stored line.
void TfrmDLGToDo::KeepNotesOneLine() {
  const QString text = notes_->toPlainText();
  QString fitted = text;
  fitted.replace(u'\n', u' ');
  fitted.truncate(kNotesLimit);
  // Unchanged text returns early, which ends the second call caused by the edit below.
  if (fitted == text) return;
  const int caret = notes_->textCursor().position();
  // Blocks textChanged while the text is replaced, so this handler is not re-entered by its own
  // edit.
  const QSignalBlocker blocker(notes_);
  notes_->setPlainText(fitted);
  QTextCursor cursor = notes_->textCursor();
  // The caret is kept but clamped to the new length. For example, pasting 300 characters leaves
  // the caret at 300, which becomes 255 after the cut.
  cursor.setPosition(std::min(caret, static_cast<int>(fitted.size())));
  notes_->setTextCursor(cursor);
}

}  // namespace velmora::ide
