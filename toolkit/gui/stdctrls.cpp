/*
 * Binds the standard controls to Qt widgets and registers their published properties. Each control
 * makes its widget in its constructor, passes it to SetWidget and sets default bounds. Properties
 * that Qt already stores are read from and written to the widget directly; the others are kept in
 * fields. Widget signals are connected through gui::Guarded and raise the control's events. A
 * filling_ or setting_text_ flag keeps changes made by code from firing those events. After a call
 * that may free the control, a serial check runs before the control is used again.
 */
#include "toolkit/gui/stdctrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTextBlock>

#include <algorithm>

#include "toolkit/core/text.h"
#include "toolkit/gui/forms.h"
#include "toolkit/gui/widgets.h"

namespace velmora::toolkit {

using gui::Q;
using gui::S;

// Each entry names a class, its base, its published properties as getter/setter pairs (SelCount
// has only a getter), and a factory that takes the owner. The factory list is empty for
// TCustomGroupBox, TCustomLabel and the other base classes.
VELMORA_DEFINE_CLASS(TCustomGroupBox, TCustomControl, {}, {})
VELMORA_DEFINE_CLASS(TGroupBox, TCustomGroupBox, {}, {Factory<TGroupBox, TComponent*>()})
VELMORA_DEFINE_CLASS(TCustomLabel, TGraphicControl,
                     {Published<&TCustomLabel::Alignment, &TCustomLabel::SetAlignment>("Alignment"),
                      Published<&TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize>("AutoSize"),
                      Published<&TCustomLabel::Layout, &TCustomLabel::SetLayout>("Layout"),
                      Published<&TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar>("ShowAccelChar"),
                      Published<&TCustomLabel::Transparent, &TCustomLabel::SetTransparent>("Transparent"),
                      Published<&TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap>("WordWrap"),
                      Published<&TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl>("FocusControl")},
                     {})
VELMORA_DEFINE_CLASS(TLabel, TCustomLabel, {}, {Factory<TLabel, TComponent*>()})
VELMORA_DEFINE_CLASS(TCustomEdit, TWinControl,
                     {Published<&TCustomEdit::Modified, &TCustomEdit::SetModified>("Modified"),
                      Published<&TCustomEdit::SelStart, &TCustomEdit::SetSelStart>("SelStart"),
                      Published<&TCustomEdit::SelLength, &TCustomEdit::SetSelLength>("SelLength"),
                      Published<&TCustomEdit::SelText, &TCustomEdit::SetSelText>("SelText"),
                      Published<&TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect>("AutoSelect"),
                      Published<&TCustomEdit::AutoSize, &TCustomEdit::SetAutoSize>("AutoSize"),
                      Published<&TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle>("BorderStyle"),
                      Published<&TCustomEdit::CharCase, &TCustomEdit::SetCharCase>("CharCase"),
                      Published<&TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection>("HideSelection"),
                      Published<&TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength>("MaxLength"),
                      Published<&TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar>("PasswordChar"),
                      Published<&TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly>("ReadOnly"),
                      Published<&TCustomEdit::OemConvert, &TCustomEdit::SetOemConvert>("OemConvert"),
                      Published<&TCustomEdit::OnChange, &TCustomEdit::SetOnChange>("OnChange")},
                     {})
VELMORA_DEFINE_CLASS(TEdit, TCustomEdit, {}, {Factory<TEdit, TComponent*>()})
VELMORA_DEFINE_CLASS(TCustomMemo, TCustomEdit,
                     {Published<&TCustomMemo::Lines, &TCustomMemo::SetLines>("Lines"),
                      Published<&TCustomMemo::Alignment, &TCustomMemo::SetAlignment>("Alignment"),
                      Published<&TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars>("ScrollBars"),
                      Published<&TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns>("WantReturns"),
                      Published<&TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs>("WantTabs"),
                      Published<&TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap>("WordWrap")},
                     {})
VELMORA_DEFINE_CLASS(TMemo, TCustomMemo, {}, {Factory<TMemo, TComponent*>()})
VELMORA_DEFINE_CLASS(TCustomComboBox, TWinControl,
                     {Published<&TCustomComboBox::DroppedDown, &TCustomComboBox::SetDroppedDown>("DroppedDown"),
                      Published<&TCustomComboBox::Items, &TCustomComboBox::SetItems>("Items"),
                      Published<&TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex>("ItemIndex"),
                      Published<&TCustomComboBox::SelStart, &TCustomComboBox::SetSelStart>("SelStart"),
                      Published<&TCustomComboBox::SelLength, &TCustomComboBox::SetSelLength>("SelLength"),
                      Published<&TCustomComboBox::SelText, &TCustomComboBox::SetSelText>("SelText"),
                      Published<&TCustomComboBox::Style, &TCustomComboBox::SetStyle>("Style"),
                      Published<&TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount>("DropDownCount"),
                      Published<&TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength>("MaxLength"),
                      Published<&TCustomComboBox::Sorted, &TCustomComboBox::SetSorted>("Sorted"),
                      Published<&TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight>("ItemHeight"),
                      Published<&TCustomComboBox::OnChange, &TCustomComboBox::SetOnChange>("OnChange"),
                      Published<&TCustomComboBox::OnDropDown, &TCustomComboBox::SetOnDropDown>("OnDropDown"),
                      Published<&TCustomComboBox::OnDrawItem, &TCustomComboBox::SetOnDrawItem>("OnDrawItem"),
                      Published<&TCustomComboBox::OnMeasureItem, &TCustomComboBox::SetOnMeasureItem>(
                          "OnMeasureItem")},
                     {})
VELMORA_DEFINE_CLASS(TComboBox, TCustomComboBox, {}, {Factory<TComboBox, TComponent*>()})
VELMORA_DEFINE_CLASS(TButtonControl, TWinControl, {}, {})
VELMORA_DEFINE_CLASS(TButton, TButtonControl,
                     {Published<&TButton::Cancel, &TButton::SetCancel>("Cancel"),
                      Published<&TButton::Default, &TButton::SetDefault>("Default"),
                      Published<&TButton::ModalResult, &TButton::SetModalResult>("ModalResult")},
                     {Factory<TButton, TComponent*>()})
VELMORA_DEFINE_CLASS(TCustomCheckBox, TButtonControl, {}, {})
VELMORA_DEFINE_CLASS(TCheckBox, TCustomCheckBox,
                     {Published<&TCheckBox::Alignment, &TCheckBox::SetAlignment>("Alignment"),
                      Published<&TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed>("AllowGrayed"),
                      Published<&TCheckBox::Checked, &TCheckBox::SetChecked>("Checked"),
                      Published<&TCheckBox::State, &TCheckBox::SetState>("State")},
                     {Factory<TCheckBox, TComponent*>()})
VELMORA_DEFINE_CLASS(TRadioButton, TButtonControl,
                     {Published<&TRadioButton::Alignment, &TRadioButton::SetAlignment>("Alignment"),
                      Published<&TRadioButton::Checked, &TRadioButton::SetChecked>("Checked")},
                     {Factory<TRadioButton, TComponent*>()})
VELMORA_DEFINE_CLASS(TCustomListBox, TWinControl,
                     {Published<&TCustomListBox::Items, &TCustomListBox::SetItems>("Items"),
                      Published<&TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex>("ItemIndex"),
                      Published<&TCustomListBox::SelCount>("SelCount"),
                      Published<&TCustomListBox::TopIndex, &TCustomListBox::SetTopIndex>("TopIndex"),
                      Published<&TCustomListBox::BorderStyle, &TCustomListBox::SetBorderStyle>("BorderStyle"),
                      Published<&TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect>("MultiSelect"),
                      Published<&TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect>("ExtendedSelect"),
                      Published<&TCustomListBox::Sorted, &TCustomListBox::SetSorted>("Sorted"),
                      Published<&TCustomListBox::Style, &TCustomListBox::SetStyle>("Style"),
                      Published<&TCustomListBox::Columns, &TCustomListBox::SetColumns>("Columns"),
                      Published<&TCustomListBox::IntegralHeight, &TCustomListBox::SetIntegralHeight>("IntegralHeight"),
                      Published<&TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight>("ItemHeight"),
                      Published<&TCustomListBox::TabWidth, &TCustomListBox::SetTabWidth>("TabWidth"),
                      Published<&TCustomListBox::OnDrawItem, &TCustomListBox::SetOnDrawItem>("OnDrawItem"),
                      Published<&TCustomListBox::OnMeasureItem, &TCustomListBox::SetOnMeasureItem>("OnMeasureItem")},
                     {})
VELMORA_DEFINE_CLASS(TListBox, TCustomListBox, {}, {Factory<TListBox, TComponent*>()})
VELMORA_DEFINE_CLASS(TScrollBar, TWinControl,
                     {Published<&TScrollBar::Kind, &TScrollBar::SetKind>("Kind"),
                      Published<&TScrollBar::Max, &TScrollBar::SetMax>("Max"),
                      Published<&TScrollBar::Min, &TScrollBar::SetMin>("Min"),
                      Published<&TScrollBar::Position, &TScrollBar::SetPosition>("Position"),
                      Published<&TScrollBar::LargeChange, &TScrollBar::SetLargeChange>("LargeChange"),
                      Published<&TScrollBar::SmallChange, &TScrollBar::SetSmallChange>("SmallChange"),
                      Published<&TScrollBar::OnChange, &TScrollBar::SetOnChange>("OnChange"),
                      Published<&TScrollBar::OnScroll, &TScrollBar::SetOnScroll>("OnScroll")},
                     {Factory<TScrollBar, TComponent*>()})

namespace {

// Maps TAlignment to Qt's horizontal flag. taLeftJustify and any other value give left.
Qt::Alignment HorizontalOf(TAlignment alignment) {
  switch (alignment) {
    case TAlignment::taRightJustify: return Qt::AlignRight;
    case TAlignment::taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// A caption's "&" marks the accelerator; "&&" is a plain "&". Qt reads them the same way.
QString AccelText(const std::string& text, bool showAccel) {
  // With showAccel off, every "&" is doubled so Qt shows it literally: "A&B" becomes "A&&B". Every
  // caller in this file passes true.
  QString q = Q(text);
  if (!showAccel) q.replace(QStringLiteral("&"), QStringLiteral("&&"));
  return q;
}

// True only when the object still exists and is the same object. The serial tells a new object
// made at a freed object's address apart from the old one. It is used after handlers that may have
// freed this control.
bool StillAlive(const TObject* object, std::uint64_t serial) {
  return TObject::IsLiveObject(object) && object->Serial() == serial;
}

}  // namespace

// TStringList's own change handling runs first, then the owning control's callback redraws its
// widget from the list.
void TControlItems::Changed() {
  TStringList::Changed();
  if (changed_) changed_();
}

// ---------------------------------------------------------------------------------------
// Group boxes and labels

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner), box_(new QGroupBox) {
  SetWidget(box_);
  SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::TextChanged() { box_->setTitle(Q(text_)); }

// Returns the rectangle that aligned children fill: the style's contents area for a box of the
// control's size and title, shrunk by BorderWidth on every side.
TRect TCustomGroupBox::AlignRect() const {
  QStyleOptionGroupBox option;
  option.initFrom(box_);
  // The option is measured on the control's Width and Height, not on the widget's current
  // geometry.
  option.rect = QRect(0, 0, Width(), Height());
  option.text = box_->title();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxContents;
  const QRect contents =
      box_->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, box_);
  // Qt's right() and bottom() are the last pixel inside the area, so adding 1 gives the exclusive
  // edges a TRect holds. Contents from 8 to 176 give a right edge of 177, minus BorderWidth.
  return {contents.left() + BorderWidth(), contents.top() + BorderWidth(), contents.right() + 1 - BorderWidth(),
          contents.bottom() + 1 - BorderWidth()};
}

TGroupBox::TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner), label_(new QLabel) {
  // Plain text, so the caption is never read as rich text. Ampersands are handled in TextChanged.
  label_->setTextFormat(Qt::PlainText);
  SetWidget(label_);
  SetBounds(0, 0, 65, 17);
  // Puts the default Alignment and Layout fields onto the new widget.
  ApplyAlignment();
}

void TCustomLabel::TextChanged() {
  // A label shows "&" as an accelerator mark only when ShowAccelChar says so.
  if (show_accel_char_ && text_.find('&') != std::string::npos) {
    QString shown = Q(text_);
    // Each "&&" is parked as character 1 so that removing the single "&" marks spares it, and is
    // then restored. "Save && &Quit" shows as "Save & Quit".
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(u'&');
    shown.replace(QChar(1), u'&');
    label_->setText(shown);
  } else {
    label_->setText(Q(text_));
  }
  // A new caption changes the natural size, so an AutoSize label is resized.
  AdjustSize();
}

void TCustomLabel::FontChanged() {
  TGraphicControl::FontChanged();
  // A font change alters the size hint as well.
  AdjustSize();
}

void TCustomLabel::AdjustSize() {
  // Only an AutoSize label without word wrap follows the widget's size hint, and its position
  // stays where it is. A wrapped label keeps the bounds it was given.
  if (!auto_size_ || word_wrap_) return;
  const QSize hint = label_->sizeHint();
  SetBounds(Left(), Top(), hint.width(), hint.height());
}

void TCustomLabel::ApplyAlignment() {
  // Layout gives the vertical placement (tlTop or any other value means top), and Alignment gives
  // the horizontal placement.
  Qt::Alignment vertical = Qt::AlignTop;
  if (layout_ == TTextLayout::tlCenter) vertical = Qt::AlignVCenter;
  if (layout_ == TTextLayout::tlBottom) vertical = Qt::AlignBottom;
  label_->setAlignment(HorizontalOf(alignment_) | vertical);
}

void TCustomLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  ApplyAlignment();
}

void TCustomLabel::SetAutoSize(bool value) {
  auto_size_ = value;
  AdjustSize();
}

void TCustomLabel::SetLayout(TTextLayout layout) {
  layout_ = layout;
  ApplyAlignment();
}

void TCustomLabel::SetShowAccelChar(bool value) {
  show_accel_char_ = value;
  // Renders the caption again under the new "&" rule.
  TextChanged();
}

void TCustomLabel::SetTransparent(bool value) {
  transparent_ = value;
  // A transparent label takes its parent's colour. Turning transparency off makes the widget fill
  // its own background.
  if (value) {
    SetParentColor(true);
  } else {
    label_->setAutoFillBackground(true);
  }
}

void TCustomLabel::SetWordWrap(bool value) {
  word_wrap_ = value;
  // Wrapping is applied to the widget, and it stops AdjustSize from resizing the label.
  label_->setWordWrap(value);
  AdjustSize();
}

void TCustomLabel::SetFocusControl(TWinControl* control) {
  // Drops the free notification on the old control before registering one on the new control, so
  // Notification can clear the field when the focus control is freed. The widget's buddy follows
  // the same control.
  if (focus_control_ != nullptr) focus_control_->RemoveFreeNotification(this);
  focus_control_ = control;
  if (control != nullptr) {
    control->FreeNotification(this);
    label_->setBuddy(control->Widget());
  } else {
    label_->setBuddy(nullptr);
  }
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  // Forgets a focus control that is being freed, so the label never points at it afterwards.
  if (operation == TOperation::opRemove && component == focus_control_) focus_control_ = nullptr;
}

TLabel::TLabel(TComponent* owner) : TCustomLabel(owner) {}

// ---------------------------------------------------------------------------------------
// Edits and memos

namespace {

// A memo's lines, read from and written to the widget's text, so what the user typed is
// what the lines hold.
class TMemoLines final : public TStrings {
 public:
  explicit TMemoLines(QPlainTextEdit* memo) : memo_(memo) {}

  // Every change reads all lines from the widget, edits that copy and writes it all back, so each
  // call costs the whole text. An index equal to Count appends.
  void Insert(int index, std::string_view s) override {
    std::vector<std::string> lines = Read();
    if (index < 0 || index > static_cast<int>(lines.size())) IndexError(index);
    lines.insert(lines.begin() + index, std::string(s));
    Write(lines);
  }
  void Delete(int index) override {
    std::vector<std::string> lines = Read();
    if (index < 0 || index >= static_cast<int>(lines.size())) IndexError(index);
    lines.erase(lines.begin() + index);
    Write(lines);
  }
  // Empties the widget directly, without reading or writing lines.
  void Clear() override { memo_->clear(); }
  std::string GetText() const override {
    // Every line, the last one included, ends with LineBreak. A widget holding "a\nb" gives "a",
    // LineBreak, "b", LineBreak.
    std::string text;
    for (const std::string& line : Read()) text += line + LineBreak();
    return text;
  }
  void SetText(std::string_view text) override {
    // TStringList splits the text by its own line rules, and the lines are then joined with "\n"
    // into the widget.
    TStringList split;
    split.SetText(text);
    std::vector<std::string> lines;
    for (int i = 0; i < split.Count(); ++i) lines.push_back(split.Strings(i));
    Write(lines);
  }

 protected:
  std::string Get(int index) const override {
    const std::vector<std::string> lines = Read();
    if (index < 0 || index >= static_cast<int>(lines.size())) IndexError(index);
    return lines[static_cast<std::size_t>(index)];
  }
  int GetCount() const override { return static_cast<int>(Read().size()); }
  void Put(int index, std::string_view s) override {
    std::vector<std::string> lines = Read();
    if (index < 0 || index >= static_cast<int>(lines.size())) IndexError(index);
    lines[static_cast<std::size_t>(index)] = std::string(s);
    Write(lines);
  }

 private:
  std::vector<std::string> Read() const {
    std::vector<std::string> lines;
    const QString text = memo_->toPlainText();
    // Empty text means no lines. Otherwise "a\nb\n" splits into "a", "b" and an empty last part,
    // which is dropped, giving two lines.
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(u'\n')) lines.push_back(S(line));
    // A final line break ends the last line rather than starting an empty one.
    if (text.endsWith(u'\n')) lines.pop_back();
    return lines;
  }
  void Write(const std::vector<std::string>& lines) {
    // Lines are joined without a final break, so Read gives the same lines back. setPlainText
    // replaces the whole document and emits textChanged, which reaches the memo's Change.
    QStringList joined;
    for (const std::string& line : lines) joined << Q(line);
    memo_->setPlainText(joined.join(u'\n'));
  }

  QPlainTextEdit* memo_;
};

}  // namespace

// Builds either a QPlainTextEdit (memo_) or a QLineEdit (line_). Exactly one of them is non-null
// afterwards, and every method below branches on line_ to choose between them.
TCustomEdit::TCustomEdit(TComponent* owner, bool multiLine) : TWinControl(owner) {
  InitColor(static_cast<TColor>(0x80000005));  // clWindow
  if (multiLine) {
    memo_ = new QPlainTextEdit;
    // textChanged fires for typed and programmatic changes alike. Change drops it while
    // setting_text_ is set.
    QObject::connect(memo_, &QPlainTextEdit::textChanged, memo_, gui::Guarded([this] { Change(); }));
    SetWidget(memo_);
    // The viewport, which receives the memo's mouse input, is watched as well as the widget
    // itself.
    WatchWidget(memo_->viewport());
  } else {
    line_ = new QLineEdit;
    QObject::connect(line_, &QLineEdit::textChanged, line_, gui::Guarded([this] { Change(); }));
    // textEdited fires only on user edits. The typed text is recased and the cursor is put back,
    // because setText moves it to the end.
    QObject::connect(line_, &QLineEdit::textEdited, line_, gui::Guarded([this](const QString& text) {
      if (char_case_ == TEditCharCase::ecNormal) return;
      const int cursor = line_->cursorPosition();
      line_->setText(char_case_ == TEditCharCase::ecUpperCase ? text.toUpper() : text.toLower());
      line_->setCursorPosition(cursor);
    }));
    SetWidget(line_);
  }
}

void TCustomEdit::Change() {
  // OnChange is skipped while setting_text_ is set.
  if (setting_text_) return;
  FireEvent(on_change_, this);
}

std::string TCustomEdit::Cased(std::string text) const {
  // Recases through QString, so letters beyond ASCII change case too.
  if (char_case_ == TEditCharCase::ecUpperCase) return S(Q(text).toUpper());
  if (char_case_ == TEditCharCase::ecLowerCase) return S(Q(text).toLower());
  return text;
}

std::string TCustomEdit::GetText() const { return line_ != nullptr ? S(line_->text()) : S(memo_->toPlainText()); }

void TCustomEdit::TextChanged() {
  // Pushes text_ into the widget with CharCase applied. The widget then emits textChanged.
  const QString text = Q(Cased(text_));
  if (line_ != nullptr) {
    line_->setText(text);
  } else {
    memo_->setPlainText(text);
  }
}

void TCustomEdit::Clear() { SetText(std::string()); }

void TCustomEdit::ClearSelection() {
  // For a line edit, del removes the selection, or the character after the cursor when nothing is
  // selected. A memo removes only a selection.
  if (line_ != nullptr) {
    line_->del();
  } else {
    memo_->textCursor().removeSelectedText();
  }
}

void TCustomEdit::SelectAll() {
  if (line_ != nullptr) {
    line_->selectAll();
  } else {
    memo_->selectAll();
  }
}

void TCustomEdit::CopyToClipboard() {
  if (line_ != nullptr) {
    line_->copy();
  } else {
    memo_->copy();
  }
}

void TCustomEdit::CutToClipboard() {
  if (line_ != nullptr) {
    line_->cut();
  } else {
    memo_->cut();
  }
}

void TCustomEdit::PasteFromClipboard() {
  if (line_ != nullptr) {
    line_->paste();
  } else {
    memo_->paste();
  }
}

std::int32_t TCustomEdit::GetSelTextBuf(std::string& buffer, std::int32_t bufSize) const {
  // Copies at most bufSize - 1 characters of the selection and returns the copied length. With
  // bufSize 4 and selection "hello" the result is "hel" and 3. A bufSize of 0 or less gives an
  // empty string.
  buffer = bufSize > 0 ? SelText().substr(0, static_cast<std::size_t>(bufSize - 1)) : std::string();
  return static_cast<std::int32_t>(buffer.size());
}

bool TCustomEdit::Modified() const {
  return line_ != nullptr ? line_->isModified() : memo_->document()->isModified();
}

void TCustomEdit::SetModified(bool modified) {
  if (line_ != nullptr) {
    line_->setModified(modified);
  } else {
    memo_->document()->setModified(modified);
  }
}

std::int32_t TCustomEdit::SelStart() const {
  // A line edit with a selection reports where the selection starts, otherwise the cursor
  // position. A memo's selectionStart is the cursor itself when nothing is selected.
  if (line_ != nullptr) return line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
  return memo_->textCursor().selectionStart();
}

void TCustomEdit::SetSelStart(std::int32_t start) {
  // Negative starts become 0. The memo's position is capped at characterCount - 1 because the
  // document counts a final paragraph separator: "abc" has 4 characters, so the cursor stops at 3.
  start = std::max(start, 0);
  if (line_ != nullptr) {
    line_->setCursorPosition(start);
  } else {
    QTextCursor cursor = memo_->textCursor();
    cursor.setPosition(std::min(start, static_cast<int>(memo_->document()->characterCount() - 1)));
    memo_->setTextCursor(cursor);
  }
}

std::int32_t TCustomEdit::SelLength() const {
  // Length is counted in QString units, not bytes of the std::string.
  if (line_ != nullptr) return static_cast<std::int32_t>(line_->selectedText().size());
  const QTextCursor cursor = memo_->textCursor();
  return cursor.selectionEnd() - cursor.selectionStart();
}

void TCustomEdit::SetSelLength(std::int32_t length) {
  // Selects length characters from the current SelStart, with the anchor at the start. The memo's
  // end is capped as in SetSelStart.
  const std::int32_t start = SelStart();
  length = std::max(length, 0);
  if (line_ != nullptr) {
    line_->setSelection(start, length);
  } else {
    QTextCursor cursor = memo_->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(std::min(start + length, static_cast<int>(memo_->document()->characterCount() - 1)),
                       QTextCursor::KeepAnchor);
    memo_->setTextCursor(cursor);
  }
}

std::string TCustomEdit::SelText() const {
  if (line_ != nullptr) return S(line_->selectedText());
  // QTextCursor returns line breaks inside a selection as U+2029, the paragraph separator. They
  // are turned back into "\n".
  return S(memo_->textCursor().selectedText().replace(QChar(0x2029), u'\n'));
}

void TCustomEdit::SetSelText(std::string text) {
  // Replaces the selection, or inserts at the cursor when nothing is selected.
  if (line_ != nullptr) {
    line_->insert(Q(text));
  } else {
    memo_->insertPlainText(Q(text));
  }
}

void TCustomEdit::SetBorderStyle(TControlBorderStyle style) {
  border_style_ = style;
  if (line_ != nullptr) {
    line_->setFrame(style != TControlBorderStyle::bsNone);
  } else {
    memo_->setFrameShape(style == TControlBorderStyle::bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
  }
}

void TCustomEdit::SetCharCase(TEditCharCase charCase) {
  char_case_ = charCase;
  // Switching to upper or lower case recases the current text at once. Going back to ecNormal
  // leaves the text as it is.
  if (charCase != TEditCharCase::ecNormal) {
    text_ = GetText();
    TextChanged();
  }
}

void TCustomEdit::SetMaxLength(std::int32_t length) {
  // Zero means no limit of the control's own, and the line edit then gets 32767. A memo only keeps
  // the value in the field.
  max_length_ = std::max(length, 0);
  if (line_ != nullptr) line_->setMaxLength(max_length_ == 0 ? 32767 : max_length_);
}

void TCustomEdit::SetPasswordChar(char c) {
  password_char_ = c;
  // Any non-zero character hides the text. The character itself is only kept in the field; Qt
  // draws its own mask.
  if (line_ != nullptr) line_->setEchoMode(c == 0 ? QLineEdit::Normal : QLineEdit::Password);
}

void TCustomEdit::SetReadOnly(bool value) {
  read_only_ = value;
  if (line_ != nullptr) {
    line_->setReadOnly(value);
  } else {
    memo_->setReadOnly(value);
  }
}

TEdit::TEdit(TComponent* owner) : TCustomEdit(owner, false) { SetBounds(0, 0, 121, 23); }

// The lines object works on memo_, which the TCustomEdit constructor made with multiLine true, so
// memo_ is already valid in this initializer.
TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner, true), lines_(std::make_unique<TMemoLines>(memo_)) {
  memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Tab moves focus until SetWantTabs(true) turns this off.
  memo_->setTabChangesFocus(true);
  SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  // Alignment is set as the document's default text option, so it applies to every paragraph.
  QTextOption option = memo_->document()->defaultTextOption();
  option.setAlignment(HorizontalOf(alignment));
  memo_->document()->setDefaultTextOption(option);
}

void TCustomMemo::SetScrollBars(TScrollStyle style) {
  scroll_bars_ = style;
  const bool horizontal = style == TScrollStyle::ssHorizontal || style == TScrollStyle::ssBoth;
  const bool vertical = style == TScrollStyle::ssVertical || style == TScrollStyle::ssBoth;
  // Styles that do not ask for a bar leave it shown as needed.
  memo_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  memo_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  // A horizontal scroll bar means long lines do not wrap.
  if (horizontal) SetWordWrap(false);
}

void TCustomMemo::SetWantTabs(bool value) {
  want_tabs_ = value;
  memo_->setTabChangesFocus(!value);
}

void TCustomMemo::SetWordWrap(bool value) {
  word_wrap_ = value;
  memo_->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

bool TCustomMemo::WidgetEvent(QWidget* widget, QEvent* event) {
  // With WantReturns off, a plain Enter or Return (Ctrl not held) is still offered to the base
  // handler first. If the base handler does not stop it, the form's DialogKey gets key 13. Either
  // way true is returned, so the memo never inserts the line break. Ctrl+Enter and all other
  // events pass through unchanged.
  if (event->type() == QEvent::KeyPress && !want_returns_) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)) {
      // The Enter key belongs to the form (its Default button) when the memo does not want it.
      const bool stop = TCustomEdit::WidgetEvent(widget, event);
      if (!stop) {
        if (TForm* form = GetParentForm(this)) form->DialogKey(13, nullptr);
      }
      return true;
    }
  }
  return TCustomEdit::WidgetEvent(widget, event);
}

TMemo::TMemo(TComponent* owner) : TCustomMemo(owner) {}

// ---------------------------------------------------------------------------------------
// Combo boxes

namespace {

// A QComboBox whose popup raises the owning control's DropDown (OnDropDown) before it opens, so
// items can still be changed in that handler. A widget with no control found simply opens.
class ComboWidget final : public QComboBox {
 public:
  void showPopup() override {
    if (auto* combo = dynamic_cast<TCustomComboBox*>(TControl::FromWidget(this))) combo->DropDown();
    QComboBox::showPopup();
  }
};

}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), combo_(new ComboWidget), items_(std::make_unique<TControlItems>([this] { ShowItems(); })) {
  InitColor(static_cast<TColor>(0x80000005));  // clWindow
  combo_->setEditable(true);
  combo_->setInsertPolicy(QComboBox::NoInsert);
  // currentIndexChanged fires OnChange, activated (a choice by the user) fires Click, and
  // editTextChanged fires OnChange only while the user types in the focused line edit. filling_
  // silences all three while code is changing the box.
  QObject::connect(combo_, &QComboBox::currentIndexChanged, combo_, gui::Guarded([this](int) {
    if (!filling_) FireEvent(on_change_, this);
  }));
  QObject::connect(combo_, &QComboBox::activated, combo_, gui::Guarded([this](int) {
    if (!filling_) Click();
  }));
  QObject::connect(combo_, &QComboBox::editTextChanged, combo_, gui::Guarded([this](const QString&) {
    if (!filling_ && combo_->isEditable() && combo_->lineEdit() != nullptr && combo_->lineEdit()->hasFocus()) {
      FireEvent(on_change_, this);
    }
  }));
  SetWidget(combo_);
  // A drop-down list style has no line edit, so the line edit is watched only when one exists.
  if (combo_->lineEdit() != nullptr) WatchWidget(combo_->lineEdit());
  SetBounds(0, 0, 145, 23);
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::ShowItems() {
  // Rebuilds the widget's list from items_. The choice is kept only when the same index still
  // holds the same text; otherwise nothing is chosen and an editable box keeps the typed text.
  // With items a, b, c and b chosen, deleting a puts c at index 1, so the choice is dropped and
  // "b" stays as edit text.
  filling_ = true;
  const QString text = combo_->currentText();
  const int index = combo_->currentIndex();
  combo_->clear();
  for (int i = 0; i < items_->Count(); ++i) combo_->addItem(Q(items_->Strings(i)));
  if (index >= 0 && index < combo_->count() && combo_->itemText(index) == text) {
    combo_->setCurrentIndex(index);
  } else {
    combo_->setCurrentIndex(-1);
    if (combo_->isEditable()) combo_->setEditText(text);
  }
  filling_ = false;
}

void TCustomComboBox::Clear() {
  items_->Clear();
  SetText(std::string());
}

void TCustomComboBox::SelectAll() {
  if (combo_->lineEdit() != nullptr) combo_->lineEdit()->selectAll();
}

// The box counts as dropped down while its list view is visible. With no view it counts as closed.
bool TCustomComboBox::DroppedDown() const { return combo_->view() != nullptr && combo_->view()->isVisible(); }

void TCustomComboBox::SetDroppedDown(bool value) {
  // Opening goes through ComboWidget::showPopup, so OnDropDown fires when code opens the box too.
  if (value) {
    combo_->showPopup();
  } else {
    combo_->hidePopup();
  }
}

void TCustomComboBox::DropDown() { FireEvent(on_drop_down_, this); }

std::int32_t TCustomComboBox::ItemIndex() const {
  const int index = combo_->currentIndex();
  // An editable box whose text no longer matches its item has no item chosen.
  if (index >= 0 && combo_->isEditable() && combo_->currentText() != combo_->itemText(index)) return -1;
  return index;
}

void TCustomComboBox::SetItemIndex(std::int32_t index) {
  // Indexes below -1 or beyond the items become -1 instead of raising. -1 also empties an editable
  // box's text. No OnChange fires.
  if (index < -1 || index >= items_->Count()) index = -1;
  filling_ = true;
  combo_->setCurrentIndex(index);
  if (index < 0 && combo_->isEditable()) combo_->setEditText(QString());
  filling_ = false;
}

std::string TCustomComboBox::GetText() const { return S(combo_->currentText()); }

void TCustomComboBox::TextChanged() {
  // Chooses the first item whose text matches exactly, if there is one. An editable box then shows
  // the text whether or not it matched. A drop-down list with no match keeps its current item.
  filling_ = true;
  const int index = combo_->findText(Q(text_));
  if (combo_->isEditable()) {
    if (index >= 0) combo_->setCurrentIndex(index);
    combo_->setEditText(Q(text_));
  } else if (index >= 0) {
    combo_->setCurrentIndex(index);
  }
  filling_ = false;
}

std::int32_t TCustomComboBox::SelStart() const {
  // Without a line edit (csDropDownList), the selection reads as 0 and empty, and the setters do
  // nothing.
  const QLineEdit* edit = combo_->lineEdit();
  if (edit == nullptr) return 0;
  return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

void TCustomComboBox::SetSelStart(std::int32_t start) {
  if (QLineEdit* edit = combo_->lineEdit()) edit->setCursorPosition(start);
}

std::int32_t TCustomComboBox::SelLength() const {
  const QLineEdit* edit = combo_->lineEdit();
  return edit != nullptr ? static_cast<std::int32_t>(edit->selectedText().size()) : 0;
}

void TCustomComboBox::SetSelLength(std::int32_t length) {
  if (QLineEdit* edit = combo_->lineEdit()) edit->setSelection(SelStart(), length);
}

std::string TCustomComboBox::SelText() const {
  const QLineEdit* edit = combo_->lineEdit();
  return edit != nullptr ? S(edit->selectedText()) : std::string();
}

void TCustomComboBox::SetSelText(std::string text) {
  if (QLineEdit* edit = combo_->lineEdit()) edit->insert(Q(text));
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
  style_ = style;
  // Only csDropDownList makes the box non-editable.
  const bool editable = style != TComboBoxStyle::csDropDownList;
  // Nothing changes when editability stays the same, as when switching between two editable
  // styles.
  if (editable == combo_->isEditable()) return;
  filling_ = true;
  combo_->setEditable(editable);
  // Turning editing back on gives the box a line edit, so it is watched and given MaxLength again.
  if (editable) {
    combo_->setInsertPolicy(QComboBox::NoInsert);
    if (combo_->lineEdit() != nullptr) WatchWidget(combo_->lineEdit());
    SetMaxLength(max_length_);
  }
  filling_ = false;
}

std::int32_t TCustomComboBox::DropDownCount() const { return combo_->maxVisibleItems(); }
// At least one item is always shown in the list.
void TCustomComboBox::SetDropDownCount(std::int32_t count) { combo_->setMaxVisibleItems(std::max(count, 1)); }

void TCustomComboBox::SetMaxLength(std::int32_t length) {
  max_length_ = std::max(length, 0);
  // As in edits, zero means the line edit gets 32767.
  if (QLineEdit* edit = combo_->lineEdit()) edit->setMaxLength(max_length_ == 0 ? 32767 : max_length_);
}

bool TCustomComboBox::Sorted() const { return items_->Sorted(); }
void TCustomComboBox::SetSorted(bool sorted) { items_->SetSorted(sorted); }

TComboBox::TComboBox(TComponent* owner) : TCustomComboBox(owner) {}

// ---------------------------------------------------------------------------------------
// Buttons

TButton::TButton(TComponent* owner) : TButtonControl(owner), button_(new QPushButton) {
  // Focus alone does not make the button the default; only SetDefault does.
  button_->setAutoDefault(false);
  QObject::connect(button_, &QPushButton::clicked, button_, gui::Guarded([this] { Click(); }));
  SetWidget(button_);
  SetBounds(0, 0, 75, 25);
}

// An "&" in the caption stays Qt's accelerator mark.
void TButton::TextChanged() { button_->setText(AccelText(text_, true)); }

void TButton::SetDefault(bool value) {
  default_ = value;
  button_->setDefault(value);
}

void TButton::Click() {
  // A non-zero ModalResult is handed to the parent form first. The base Click (OnClick) runs only
  // if this button still exists after that call.
  const std::uint64_t serial = Serial();
  if (modal_result_ != mrNone) {
    if (TForm* form = GetParentForm(this)) form->SetModalResult(modal_result_);
  }
  if (StillAlive(this, serial)) TButtonControl::Click();
}

TCheckBox::TCheckBox(TComponent* owner) : TCustomCheckBox(owner), box_(new QCheckBox) {
  // stateChanged fires Click on every change, whether it comes from the user or from SetState in
  // code.
  QObject::connect(box_, &QCheckBox::stateChanged, box_, gui::Guarded([this](int) { Click(); }));
  SetWidget(box_);
  SetBounds(0, 0, 97, 19);
}

void TCheckBox::TextChanged() { box_->setText(AccelText(text_, true)); }

void TCheckBox::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  // taLeftJustify puts the caption to the left of the box by laying the widget out right to left.
  box_->setLayoutDirection(alignment == TAlignment::taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

bool TCheckBox::AllowGrayed() const { return box_->isTristate(); }
void TCheckBox::SetAllowGrayed(bool value) { box_->setTristate(value); }

TCheckBoxState TCheckBox::State() const {
  switch (box_->checkState()) {
    case Qt::Checked: return TCheckBoxState::cbChecked;
    case Qt::PartiallyChecked: return TCheckBoxState::cbGrayed;
    default: return TCheckBoxState::cbUnchecked;
  }
}

void TCheckBox::SetState(TCheckBoxState state) {
  switch (state) {
    case TCheckBoxState::cbChecked: box_->setCheckState(Qt::Checked); break;
    case TCheckBoxState::cbGrayed: box_->setCheckState(Qt::PartiallyChecked); break;
    default: box_->setCheckState(Qt::Unchecked); break;
  }
}

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner), button_(new QRadioButton) {
  // Only switching on fires Click, so a change within a group clicks just the newly checked
  // button. SetChecked(true) from code clicks as well.
  QObject::connect(button_, &QRadioButton::toggled, button_, gui::Guarded([this](bool on) {
    if (on) Click();
  }));
  SetWidget(button_);
  SetBounds(0, 0, 113, 19);
}

void TRadioButton::TextChanged() { button_->setText(AccelText(text_, true)); }

void TRadioButton::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  button_->setLayoutDirection(alignment == TAlignment::taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

bool TRadioButton::Checked() const { return button_->isChecked(); }
void TRadioButton::SetChecked(bool checked) { button_->setChecked(checked); }

// ---------------------------------------------------------------------------------------
// List boxes

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), list_(new QListWidget), items_(std::make_unique<TControlItems>([this] { ShowItems(); })) {
  InitColor(static_cast<TColor>(0x80000005));  // clWindow
  // Any selection change by the user fires Click. filling_ hides the changes made by ShowItems and
  // the setters.
  QObject::connect(list_, &QListWidget::itemSelectionChanged, list_, gui::Guarded([this] {
    if (!filling_) Click();
  }));
  SetWidget(list_);
  WatchWidget(list_->viewport());
  SetBounds(0, 0, 121, 97);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::ShowItems() {
  // Rebuilds the rows from items_. A single-select list keeps its current row by index alone; a
  // multi-select list loses its selection.
  filling_ = true;
  const int row = list_->currentRow();
  list_->clear();
  for (int i = 0; i < items_->Count(); ++i) list_->addItem(Q(items_->Strings(i)));
  if (row >= 0 && row < list_->count() && !multi_select_) list_->setCurrentRow(row);
  filling_ = false;
}

void TCustomListBox::Clear() { items_->Clear(); }

// Returns the row under a point in the list's coordinates. With no row there, it returns -1 when
// existing is true, otherwise the row count (one past the last row).
std::int32_t TCustomListBox::ItemAtPos(TPoint pos, bool existing) const {
  const QListWidgetItem* item = list_->itemAt(QPoint(pos.x, pos.y));
  if (item != nullptr) return list_->row(item);
  return existing ? -1 : list_->count();
}

TRect TCustomListBox::ItemRect(std::int32_t index) const {
  // An index outside the rows gives an empty rectangle. Otherwise it is the row's rectangle with
  // exclusive right and bottom edges.
  if (index < 0 || index >= list_->count()) return {};
  const QRect rect = list_->visualItemRect(list_->item(index));
  return {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
}

std::int32_t TCustomListBox::ItemIndex() const { return list_->currentRow(); }

void TCustomListBox::SetItemIndex(std::int32_t index) {
  // Rows outside the list raise EListError, except -1, which clears the selection. No Click fires.
  if (index < -1 || index >= list_->count()) throw EListError(ListIndexErrorText(index));
  filling_ = true;
  if (index < 0) {
    list_->clearSelection();
    list_->setCurrentRow(-1);
  } else {
    // A multi-select list passes QItemSelectionModel::Current instead of ClearAndSelect, so the
    // other selected rows are not cleared.
    list_->setCurrentRow(index, multi_select_ ? QItemSelectionModel::Current : QItemSelectionModel::ClearAndSelect);
  }
  filling_ = false;
}

std::int32_t TCustomListBox::SelCount() const {
  // -1 when MultiSelect is off, otherwise the number of selected rows.
  if (!multi_select_) return -1;
  return static_cast<std::int32_t>(list_->selectedItems().size());
}

bool TCustomListBox::Selected(std::int32_t index) const {
  // Rows outside the list raise EListError.
  if (index < 0 || index >= list_->count()) throw EListError(ListIndexErrorText(index));
  return list_->item(index)->isSelected();
}

void TCustomListBox::SetSelected(std::int32_t index, bool selected) {
  if (index < 0 || index >= list_->count()) throw EListError(ListIndexErrorText(index));
  filling_ = true;
  // In a single-select list, selecting a row also makes it the current row.
  if (!multi_select_ && selected) list_->setCurrentRow(index);
  list_->item(index)->setSelected(selected);
  filling_ = false;
}

std::int32_t TCustomListBox::TopIndex() const {
  // The row found just inside the top-left corner is taken as the first visible row. An empty spot
  // there gives 0.
  const QListWidgetItem* item = list_->itemAt(QPoint(2, 2));
  return item != nullptr ? list_->row(item) : 0;
}

void TCustomListBox::SetTopIndex(std::int32_t index) {
  if (index >= 0 && index < list_->count()) list_->scrollToItem(list_->item(index), QAbstractItemView::PositionAtTop);
}

void TCustomListBox::SetBorderStyle(TControlBorderStyle style) {
  border_style_ = style;
  list_->setFrameShape(style == TControlBorderStyle::bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TCustomListBox::ApplySelectionMode() {
  // ExtendedSelect chooses between Shift/Ctrl ranges and click-to-toggle. It matters only while
  // MultiSelect is on.
  if (!multi_select_) {
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
  } else {
    list_->setSelectionMode(extended_select_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::MultiSelection);
  }
}

void TCustomListBox::SetMultiSelect(bool value) {
  multi_select_ = value;
  ApplySelectionMode();
}

void TCustomListBox::SetExtendedSelect(bool value) {
  extended_select_ = value;
  ApplySelectionMode();
}

bool TCustomListBox::Sorted() const { return items_->Sorted(); }
void TCustomListBox::SetSorted(bool sorted) { items_->SetSorted(sorted); }

void TCustomListBox::SetColumns(std::int32_t columns) {
  columns_ = std::max(columns, 0);
  // Any positive count makes the rows wrap into further columns. The count itself is only stored.
  list_->setFlow(columns_ > 0 ? QListView::TopToBottom : QListView::TopToBottom);
  list_->setWrapping(columns_ > 0);
}

std::int32_t TCustomListBox::ItemHeight() const {
  // Without an ItemHeight of its own, the height is the font's line height plus 2 pixels.
  if (item_height_ > 0) return item_height_;
  return list_->fontMetrics().height() + 2;
}

TListBox::TListBox(TComponent* owner) : TCustomListBox(owner) {}

// ---------------------------------------------------------------------------------------
// Scroll bars

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner), bar_(new QScrollBar(Qt::Horizontal)) {
  // The bar starts horizontal, with range 0 to 100 and a page step of 1.
  bar_->setRange(0, 100);
  bar_->setPageStep(1);
  // Each slider action maps to a scroll code, and other actions report scPosition. OnScroll gets
  // the slider position and may change it; a changed position is put back on the bar if the bar
  // still exists.
  QObject::connect(bar_, &QScrollBar::actionTriggered, bar_, gui::Guarded([this](int action) {
    TScrollCode code = TScrollCode::scPosition;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = TScrollCode::scLineDown; break;
      case QAbstractSlider::SliderSingleStepSub: code = TScrollCode::scLineUp; break;
      case QAbstractSlider::SliderPageStepAdd: code = TScrollCode::scPageDown; break;
      case QAbstractSlider::SliderPageStepSub: code = TScrollCode::scPageUp; break;
      case QAbstractSlider::SliderToMinimum: code = TScrollCode::scTop; break;
      case QAbstractSlider::SliderToMaximum: code = TScrollCode::scBottom; break;
      case QAbstractSlider::SliderMove: code = TScrollCode::scTrack; break;
      default: break;
    }
    std::int32_t position = bar_->sliderPosition();
    const std::uint64_t serial = Serial();
    FireEvent(on_scroll_, this, code, position);
    if (StillAlive(this, serial) && position != bar_->sliderPosition()) bar_->setSliderPosition(position);
  }));
  // valueChanged fires OnChange for user and code changes alike, SetParams included.
  QObject::connect(bar_, &QScrollBar::valueChanged, bar_, gui::Guarded([this](int) { FireEvent(on_change_, this); }));
  SetWidget(bar_);
  SetBounds(0, 0, 121, 17);
}

void TScrollBar::SetParams(std::int32_t position, std::int32_t min, std::int32_t max) {
  // Max below min raises EInvalidOperation and changes nothing. The position is clamped into
  // range, so (150, 0, 100) sets 100. setRange can already clamp the value and fire OnChange
  // before setValue runs.
  if (max < min) throw EInvalidOperation("Scroll bar property out of range");
  bar_->setRange(min, max);
  bar_->setValue(std::clamp(position, min, max));
}

void TScrollBar::SetKind(TScrollBarKind kind) {
  // Setting the same kind does nothing. Changing kind swaps width and height, so a 121 by 17 bar
  // becomes 17 by 121.
  if (kind == kind_) return;
  kind_ = kind;
  bar_->setOrientation(kind == TScrollBarKind::sbHorizontal ? Qt::Horizontal : Qt::Vertical);
  SetBounds(Left(), Top(), Height(), Width());
}

std::int32_t TScrollBar::Max() const { return bar_->maximum(); }
// Max, Min and Position each set all three through SetParams, keeping the other two as they are,
// so setting Min above Max raises.
void TScrollBar::SetMax(std::int32_t max) { SetParams(Position(), Min(), max); }
std::int32_t TScrollBar::Min() const { return bar_->minimum(); }
void TScrollBar::SetMin(std::int32_t min) { SetParams(Position(), min, Max()); }
std::int32_t TScrollBar::Position() const { return bar_->value(); }
void TScrollBar::SetPosition(std::int32_t position) { SetParams(position, Min(), Max()); }
std::int32_t TScrollBar::LargeChange() const { return bar_->pageStep(); }
// Steps below 1 become 1.
void TScrollBar::SetLargeChange(std::int32_t change) { bar_->setPageStep(std::max(change, 1)); }
std::int32_t TScrollBar::SmallChange() const { return bar_->singleStep(); }
void TScrollBar::SetSmallChange(std::int32_t change) { bar_->setSingleStep(std::max(change, 1)); }

}  // namespace velmora::toolkit
