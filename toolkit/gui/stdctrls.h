// Standard controls: group boxes, labels, edits and memos, combo and list boxes, buttons,
// check boxes, radio buttons and scroll bars, each over its Qt widget.
//
// Items and lines are string lists that the control shows: changing the list changes the
// widget, and what the user changes (typing, choosing) is what the list and the control's
// properties read back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/gui/controls.h"

// Forward declarations of the Qt widget classes, so this header needs no Qt include; each control
// keeps a raw pointer to one of them.
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QListWidget;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QScrollBar;

namespace velmora::toolkit {

enum class TEditCharCase : std::uint8_t { ecNormal, ecUpperCase, ecLowerCase };
enum class TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class TComboBoxStyle : std::uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
// cbGrayed is the third state; TCheckBox::Checked is true only for cbChecked, so a grayed box
// reads as not checked.
enum class TCheckBoxState : std::uint8_t { cbUnchecked, cbChecked, cbGrayed };
enum class TListBoxStyle : std::uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
// Passed to a TScrollEvent handler together with the scroll position, which the handler receives
// by reference.
enum class TScrollCode : std::uint8_t {
  scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll,
};
enum class TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };
// The members of TOwnerDrawState, a TSet; TDrawItemEvent itself passes its state as a plain byte.
enum class TEOwnerDrawState : std::uint8_t {
  odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive, odNoAccel,
  odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit,
};
using TOwnerDrawState = TSet<TEOwnerDrawState>;
// Classic border styles of controls (the same values as a form's bsNone and bsSingle).
enum class TControlBorderStyle : std::uint8_t { bsNone, bsSingle };

using TDrawItemEvent = std::function<void(TWinControl* control, std::int32_t index, TRect rect, std::uint8_t state)>;
using TMeasureItemEvent = std::function<void(TWinControl* control, std::int32_t index, std::int32_t& height)>;
using TScrollEvent = std::function<void(TObject* sender, TScrollCode code, std::int32_t& scrollPos)>;

// A string list that a control shows: every change is passed on (once per update).
class TControlItems : public TStringList {
 public:
  // The callback is moved in and kept for the list's lifetime; the combo and list boxes each own
  // their items as one of these lists.
  explicit TControlItems(std::function<void()> changed) : changed_(std::move(changed)) {}

 protected:
  // Overrides the string list's change hook; per the class comment, changed_ runs once per update
  // rather than once per edit.
  void Changed() override;

 private:
  // Supplied by the owning control at construction; nothing here resets it, so the control must
  // outlive any use of the list.
  std::function<void()> changed_;
};

// A custom control that wraps a Qt group box; TGroupBox only adds a public constructor.
class TCustomGroupBox : public TCustomControl {
  VELMORA_CLASS(TCustomGroupBox)

 protected:
  explicit TCustomGroupBox(TComponent* owner);
  void TextChanged() override;
  // Overridden, so children aligned inside the group box are placed by this rectangle and not by
  // the base one.
  TRect AlignRect() const override;
  QGroupBox* box_;
};

class TGroupBox : public TCustomGroupBox {
  VELMORA_CLASS(TGroupBox)

 public:
  explicit TGroupBox(TComponent* owner);
};

// A graphic control, not a windowed one, yet it draws through a QLabel held in label_.
class TCustomLabel : public TGraphicControl {
  VELMORA_CLASS(TCustomLabel)

 public:
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout);
  bool ShowAccelChar() const { return show_accel_char_; }
  void SetShowAccelChar(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value);
  TWinControl* FocusControl() const { return focus_control_; }
  // The focus control is the only component pointer the label stores.
  void SetFocusControl(TWinControl* control);

 protected:
  explicit TCustomLabel(TComponent* owner);
  void TextChanged() override;
  void FontChanged() override;
  // The label overrides component notifications while it holds focus_control_ as a raw pointer.
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void ApplyAlignment();
  void AdjustSize();

  QLabel* label_;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  // Labels start auto-sized, transparent and without word wrap.
  bool auto_size_ = true;
  TTextLayout layout_ = TTextLayout::tlTop;
  bool show_accel_char_ = true;
  bool transparent_ = true;
  bool word_wrap_ = false;
  TWinControl* focus_control_ = nullptr;
};

class TLabel : public TCustomLabel {
  VELMORA_CLASS(TLabel)

 public:
  explicit TLabel(TComponent* owner);
};

// Edits and memos.
class TCustomEdit : public TWinControl {
  // One class serves both single-line edits and memos; the widget pointers below say which kind an
  // instance is.
  VELMORA_CLASS(TCustomEdit)

 public:
  void Clear();
  void ClearSelection();
  void SelectAll();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  std::int32_t GetSelTextBuf(std::string& buffer, std::int32_t bufSize) const;
  // Forwards to SetSelText, moving the buffer in, so both names replace the selection in the same
  // way.
  void SetSelTextBuf(std::string buffer) { SetSelText(std::move(buffer)); }

  bool Modified() const;
  void SetModified(bool modified);
  std::int32_t SelStart() const;
  void SetSelStart(std::int32_t start);
  std::int32_t SelLength() const;
  void SetSelLength(std::int32_t length);
  std::string SelText() const;
  void SetSelText(std::string text);
  // AutoSelect, AutoSize, HideSelection and OemConvert setters only store their flag and do
  // nothing to the widget at once; the setters declared out of line are the ones that can act on
  // it.
  bool AutoSelect() const { return auto_select_; }
  void SetAutoSelect(bool value) { auto_select_ = value; }
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value) { auto_size_ = value; }
  TControlBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TControlBorderStyle style);
  TEditCharCase CharCase() const { return char_case_; }
  void SetCharCase(TEditCharCase charCase);
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool value) { hide_selection_ = value; }
  // Starts at 0, as does PasswordChar.
  std::int32_t MaxLength() const { return max_length_; }
  void SetMaxLength(std::int32_t length);
  char PasswordChar() const { return password_char_; }
  void SetPasswordChar(char c);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  bool OemConvert() const { return oem_convert_; }
  void SetOemConvert(bool value) { oem_convert_ = value; }
  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }

 protected:
  // multiLine is the only thing the subclasses choose; line_ and memo_ both start null, so code
  // that uses them has to check which one the instance has.
  TCustomEdit(TComponent* owner, bool multiLine);
  std::string GetText() const override;
  // Overrides the base text hook, alongside GetText, so the shown text comes from the edit's own
  // widget.
  void TextChanged() override;
  void Change();
  // Upper or lower case as CharCase says.
  std::string Cased(std::string text) const;

  QLineEdit* line_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;

 private:
  bool auto_select_ = true;
  bool auto_size_ = true;
  TControlBorderStyle border_style_ = TControlBorderStyle::bsSingle;
  TEditCharCase char_case_ = TEditCharCase::ecNormal;
  bool hide_selection_ = true;
  std::int32_t max_length_ = 0;
  char password_char_ = 0;
  bool read_only_ = false;
  bool oem_convert_ = false;
  // A private flag with no accessor, kept beside the text handling.
  bool setting_text_ = false;
  TNotifyEvent on_change_;
};

class TEdit : public TCustomEdit {
  VELMORA_CLASS(TEdit)

 public:
  explicit TEdit(TComponent* owner);
};

// A multi-line edit whose text is also exposed as lines through lines_.
class TCustomMemo : public TCustomEdit {
  VELMORA_CLASS(TCustomMemo)

 public:
  ~TCustomMemo() override;
  // Lines hands out a non-owning pointer; the memo owns the list through lines_.
  TStrings* Lines() const { return lines_.get(); }
  // SetLines calls Assign on the memo's own list and never replaces lines_, so the pointer Lines
  // returned earlier still refers to the memo's list afterwards.
  void SetLines(TStrings* lines) { lines_->Assign(lines); }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle style);
  bool WantReturns() const { return want_returns_; }
  // WantReturns is only stored here, while WantTabs has an out-of-line setter.
  void SetWantReturns(bool value) { want_returns_ = value; }
  bool WantTabs() const { return want_tabs_; }
  void SetWantTabs(bool value);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value);
  // Public override of the widget event hook; it returns a bool to the caller.
  bool WidgetEvent(QWidget* widget, QEvent* event) override;

 protected:
  explicit TCustomMemo(TComponent* owner);

 private:
  std::unique_ptr<TStrings> lines_;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  TScrollStyle scroll_bars_ = TScrollStyle::ssNone;
  bool want_returns_ = true;
  bool want_tabs_ = false;
  // Memos start with word wrap on and no scroll bars.
  bool word_wrap_ = true;
};

class TMemo : public TCustomMemo {
  VELMORA_CLASS(TMemo)

 public:
  explicit TMemo(TComponent* owner);
};

// Wraps a QComboBox; its items are a TControlItems list owned by the control.
class TCustomComboBox : public TWinControl {
  VELMORA_CLASS(TCustomComboBox)

 public:
  ~TCustomComboBox() override;
  void Clear();
  void SelectAll();
  bool DroppedDown() const;
  void SetDroppedDown(bool value);
  // The list is stored as TControlItems but handed out as plain TStrings; callers get a non-owning
  // pointer.
  TStrings* Items() const { return items_.get(); }
  // As with memo lines, SetItems calls Assign on the control's own list, so items_ keeps its
  // identity.
  void SetItems(TStrings* items) { items_->Assign(items); }
  std::int32_t ItemIndex() const;
  void SetItemIndex(std::int32_t index);
  std::int32_t SelStart() const;
  void SetSelStart(std::int32_t start);
  std::int32_t SelLength() const;
  void SetSelLength(std::int32_t length);
  std::string SelText() const;
  void SetSelText(std::string text);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  // DropDownCount and Sorted have no field in this class, so their values are not kept beside the
  // other properties.
  std::int32_t DropDownCount() const;
  void SetDropDownCount(std::int32_t count);
  std::int32_t MaxLength() const { return max_length_; }
  void SetMaxLength(std::int32_t length);
  bool Sorted() const;
  void SetSorted(bool sorted);
  // The item height defaults to 16, and its setter only stores it.
  std::int32_t ItemHeight() const { return item_height_; }
  void SetItemHeight(std::int32_t height) { item_height_ = height; }
  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }
  const TNotifyEvent& OnDropDown() const { return on_drop_down_; }
  void SetOnDropDown(TNotifyEvent handler) { on_drop_down_ = std::move(handler); }
  const TDrawItemEvent& OnDrawItem() const { return on_draw_item_; }
  void SetOnDrawItem(TDrawItemEvent handler) { on_draw_item_ = std::move(handler); }
  const TMeasureItemEvent& OnMeasureItem() const { return on_measure_item_; }
  void SetOnMeasureItem(TMeasureItemEvent handler) { on_measure_item_ = std::move(handler); }
  // The list opened (the widget tells).
  void DropDown();

 protected:
  explicit TCustomComboBox(TComponent* owner);
  std::string GetText() const override;
  void TextChanged() override;
  // Answers false, as TButtonControl and TCustomListBox also do.
  bool ClicksOnMouseUp() const override { return false; }

 private:
  void ShowItems();

  QComboBox* combo_;
  std::unique_ptr<TControlItems> items_;
  TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
  std::int32_t max_length_ = 0;
  std::int32_t item_height_ = 16;
  // A private guard flag beside ShowItems; the list box keeps the same pair.
  bool filling_ = false;
  // Handlers run only if set; SetOn* moves the given function in and replaces any earlier one.
  TNotifyEvent on_change_, on_drop_down_;
  TDrawItemEvent on_draw_item_;
  TMeasureItemEvent on_measure_item_;
};

class TComboBox : public TCustomComboBox {
  VELMORA_CLASS(TComboBox)

 public:
  explicit TComboBox(TComponent* owner);
};

// The common base of TButton, TCheckBox and TRadioButton; its only behaviour is the
// ClicksOnMouseUp answer.
class TButtonControl : public TWinControl {
  VELMORA_CLASS(TButtonControl)

 protected:
  explicit TButtonControl(TComponent* owner) : TWinControl(owner) {}
  bool ClicksOnMouseUp() const override { return false; }
};

class TButton : public TButtonControl {
  VELMORA_CLASS(TButton)

 public:
  explicit TButton(TComponent* owner);
  // A button with a modal result gives it to its form before OnClick.
  void Click() override;
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  bool Default() const { return default_; }
  // Unlike SetCancel, which only stores the flag, SetDefault is declared out of line.
  void SetDefault(bool value);
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult result) { modal_result_ = result; }

 protected:
  void TextChanged() override;
  QPushButton* button_;

 private:
  bool cancel_ = false;
  bool default_ = false;
  // mrNone by default; per the comment on Click, only a button with a modal result passes one to
  // its form.
  TModalResult modal_result_ = mrNone;
};

// Adds nothing but a protected constructor; TCheckBox holds the widget pointer and the alignment.
class TCustomCheckBox : public TButtonControl {
  VELMORA_CLASS(TCustomCheckBox)

 protected:
  explicit TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {}
};

class TCheckBox : public TCustomCheckBox {
  VELMORA_CLASS(TCheckBox)

 public:
  explicit TCheckBox(TComponent* owner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  // AllowGrayed and State have no fields here, so they are not stored beside alignment_.
  bool AllowGrayed() const;
  void SetAllowGrayed(bool value);
  bool Checked() const { return State() == TCheckBoxState::cbChecked; }
  // Example: SetChecked(false) on a grayed box sets cbUnchecked, so it clears the grayed state as
  // well; SetChecked(true) always gives cbChecked.
  void SetChecked(bool checked) { SetState(checked ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked); }
  TCheckBoxState State() const;
  void SetState(TCheckBoxState state);

 protected:
  void TextChanged() override;

 private:
  QCheckBox* box_;
  // Check boxes and radio buttons both default to taRightJustify, unlike labels and memos, which
  // default to taLeftJustify.
  TAlignment alignment_ = TAlignment::taRightJustify;
};

class TRadioButton : public TButtonControl {
  VELMORA_CLASS(TRadioButton)

 public:
  explicit TRadioButton(TComponent* owner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  // Checked has no field here, so it is not stored in the control.
  bool Checked() const;
  void SetChecked(bool checked);

 protected:
  void TextChanged() override;

 private:
  QRadioButton* button_;
  TAlignment alignment_ = TAlignment::taRightJustify;
};

// Wraps a QListWidget; like the combo box, it owns a TControlItems list and keeps a filling_ flag
// beside ShowItems.
class TCustomListBox : public TWinControl {
  VELMORA_CLASS(TCustomListBox)

 public:
  ~TCustomListBox() override;
  void Clear();
  // The item under a point of the client area; -1 (or, unless existing, the count) when
  // none is there.
  std::int32_t ItemAtPos(TPoint pos, bool existing) const;
  // Takes an item index, as ItemAtPos returns, and gives that item's rectangle.
  TRect ItemRect(std::int32_t index) const;
  TStrings* Items() const { return items_.get(); }
  void SetItems(TStrings* items) { items_->Assign(items); }
  std::int32_t ItemIndex() const;
  void SetItemIndex(std::int32_t index);
  std::int32_t SelCount() const;
  // Selected and SetSelected work on one index at a time, while SelCount gives the total.
  bool Selected(std::int32_t index) const;
  void SetSelected(std::int32_t index, bool selected);
  std::int32_t TopIndex() const;
  void SetTopIndex(std::int32_t index);
  TControlBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TControlBorderStyle style);
  bool MultiSelect() const { return multi_select_; }
  // MultiSelect and ExtendedSelect both have out-of-line setters; the class keeps one private
  // ApplySelectionMode beside them.
  void SetMultiSelect(bool value);
  bool ExtendedSelect() const { return extended_select_; }
  void SetExtendedSelect(bool value);
  bool Sorted() const;
  void SetSorted(bool sorted);
  TListBoxStyle Style() const { return style_; }
  // Style is only stored; the setter does nothing else.
  void SetStyle(TListBoxStyle style) { style_ = style; }
  std::int32_t Columns() const { return columns_; }
  void SetColumns(std::int32_t columns);
  bool IntegralHeight() const { return integral_height_; }
  void SetIntegralHeight(bool value) { integral_height_ = value; }
  // The getter is out of line while the setter only stores item_height_, whose default is 0, so
  // the value read need not be the stored field.
  std::int32_t ItemHeight() const;
  void SetItemHeight(std::int32_t height) { item_height_ = height; }
  std::int32_t TabWidth() const { return tab_width_; }
  void SetTabWidth(std::int32_t width) { tab_width_ = width; }
  const TDrawItemEvent& OnDrawItem() const { return on_draw_item_; }
  void SetOnDrawItem(TDrawItemEvent handler) { on_draw_item_ = std::move(handler); }
  const TMeasureItemEvent& OnMeasureItem() const { return on_measure_item_; }
  void SetOnMeasureItem(TMeasureItemEvent handler) { on_measure_item_ = std::move(handler); }

 protected:
  explicit TCustomListBox(TComponent* owner);
  bool ClicksOnMouseUp() const override { return false; }

 private:
  void ShowItems();
  void ApplySelectionMode();

  QListWidget* list_;
  std::unique_ptr<TControlItems> items_;
  TControlBorderStyle border_style_ = TControlBorderStyle::bsSingle;
  bool multi_select_ = false;
  bool extended_select_ = true;
  TListBoxStyle style_ = TListBoxStyle::lbStandard;
  // Columns, item height and tab width all start at 0.
  std::int32_t columns_ = 0;
  bool integral_height_ = false;
  std::int32_t item_height_ = 0;
  std::int32_t tab_width_ = 0;
  bool filling_ = false;
  TDrawItemEvent on_draw_item_;
  TMeasureItemEvent on_measure_item_;
};

class TListBox : public TCustomListBox {
  VELMORA_CLASS(TListBox)

 public:
  explicit TListBox(TComponent* owner);
};

// Wraps a QScrollBar; apart from the kind and the handlers, its values have no fields in this
// class.
class TScrollBar : public TWinControl {
  VELMORA_CLASS(TScrollBar)

 public:
  explicit TScrollBar(TComponent* owner);
  // Sets all three at once; raises EInvalidOperation when max is below min.
  void SetParams(std::int32_t position, std::int32_t min, std::int32_t max);
  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind kind);
  // Max, Min, Position, LargeChange and SmallChange are all read and written out of line, with no
  // stored copies here.
  std::int32_t Max() const;
  void SetMax(std::int32_t max);
  std::int32_t Min() const;
  void SetMin(std::int32_t min);
  std::int32_t Position() const;
  void SetPosition(std::int32_t position);
  std::int32_t LargeChange() const;
  void SetLargeChange(std::int32_t change);
  std::int32_t SmallChange() const;
  void SetSmallChange(std::int32_t change);
  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }
  const TScrollEvent& OnScroll() const { return on_scroll_; }
  void SetOnScroll(TScrollEvent handler) { on_scroll_ = std::move(handler); }

 private:
  QScrollBar* bar_;
  // Scroll bars start horizontal.
  TScrollBarKind kind_ = TScrollBarKind::sbHorizontal;
  TNotifyEvent on_change_;
  TScrollEvent on_scroll_;
};

}  // namespace velmora::toolkit
