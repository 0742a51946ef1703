// Extra controls: shapes, images, paint boxes, bevels, timers, panels, notebooks with their
// pages, headers and radio groups; and the buttons with glyphs (speed buttons, bit buttons).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/gui/stdctrls.h"

// The Qt classes are only forward-declared, since the controls below hold them only by raw
// pointer, which an incomplete type allows.
class QTimer;
class QToolButton;
class QButtonGroup;

namespace velmora::toolkit {

enum class TShapeType : std::uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
enum class TBevelStyle : std::uint8_t { bsLowered, bsRaised };
enum class TBevelShape : std::uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum class TPanelBevel : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
using TSectionEvent = std::function<void(TObject* sender, std::int32_t section, std::int32_t width)>;

// Owns its brush and pen. SetBrush and SetPen pass the argument to Assign on the owned object and
// never keep the pointer, so the caller still owns what it passed. Brush() and Pen() return
// pointers that stay owned by the shape.
class TShape : public TGraphicControl {
  VELMORA_CLASS(TShape)

 public:
  explicit TShape(TComponent* owner);
  ~TShape() override;
  TBrush* Brush() const { return brush_.get(); }
  void SetBrush(TBrush* brush) { brush_->Assign(brush); }
  TPen* Pen() const { return pen_.get(); }
  void SetPen(TPen* pen) { pen_->Assign(pen); }
  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType shape);
  // Brush or pen changed: paint again.
  void StyleChanged(TObject* sender);

 protected:
  void Paint(QPainter& painter) override;

 private:
  // SetBrush and Brush() dereference this without a check, so it must exist for the shape's whole
  // life; the same holds for pen_.
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TPen> pen_;
  TShapeType shape_ = TShapeType::stRectangle;
};

// Has the same ownership as TShape: the picture is owned here, and SetPicture hands its argument
// to Assign on it and keeps no pointer to the argument.
class TImage : public TGraphicControl {
  VELMORA_CLASS(TImage)

 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  // The picture's bitmap canvas; an empty picture first gets a bitmap of the image's size.
  TCanvas* ImageCanvas() const;
  TPicture* Picture() const { return picture_.get(); }
  void SetPicture(TPicture* picture) { picture_->Assign(picture); }
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value);
  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool value);

 protected:
  void Paint(QPainter& painter) override;

 private:
  void PictureChanged();

  std::unique_ptr<TPicture> picture_;
  // A new image has all four flags off: no auto-size, no centring, no stretching, not
  // proportional.
  bool auto_size_ = false;
  bool center_ = false;
  bool stretch_ = false;
  bool proportional_ = false;
};

// Adds only a public constructor and its own Paint override, with no state of its own.
class TPaintBox : public TGraphicControl {
  VELMORA_CLASS(TPaintBox)

 public:
  explicit TPaintBox(TComponent* owner);

 protected:
  void Paint(QPainter& painter) override;
};

class TBevel : public TGraphicControl {
  VELMORA_CLASS(TBevel)

 public:
  explicit TBevel(TComponent* owner);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape shape);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle style);

 protected:
  void Paint(QPainter& painter) override;

 private:
  // A new bevel is a lowered box until SetShape or SetStyle change it.
  TBevelShape shape_ = TBevelShape::bsBox;
  TBevelStyle style_ = TBevelStyle::bsLowered;
};

// Raises OnTimer every Interval milliseconds while enabled, whenever events are handled.
class TTimer : public TComponent {
  VELMORA_CLASS(TTimer)

 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::int32_t Interval() const { return interval_; }
  void SetInterval(std::int32_t interval);
  const TNotifyEvent& OnTimer() const { return on_timer_; }
  void SetOnTimer(TNotifyEvent handler);

 private:
  // Private, so only the timer itself calls it; SetEnabled and SetInterval are the out-of-line
  // setters that can reach it.
  void Update();

  QTimer* timer_;
  // A new timer is enabled with a 1000 ms interval.
  bool enabled_ = true;
  std::int32_t interval_ = 1000;
  TNotifyEvent on_timer_;
};

// The constructor is protected, so panels are made only through subclasses such as TPanel, which
// makes it public.
class TCustomPanel : public TCustomControl {
  VELMORA_CLASS(TCustomPanel)

 public:
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TPanelBevel BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TPanelBevel bevel);
  TPanelBevel BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TPanelBevel bevel);
  std::int32_t BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(std::int32_t width);
  TControlBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TControlBorderStyle style);
  bool Locked() const { return locked_; }
  // Only stores the flag; unlike the other setters of the panel, it triggers nothing.
  void SetLocked(bool value) { locked_ = value; }

 protected:
  explicit TCustomPanel(TComponent* owner);
  void TextChanged() override;
  // Overriding AlignRect lets the panel choose the rectangle its aligned children are laid out in.
  TRect AlignRect() const override;
  void Paint(QPainter& painter) override;

 private:
  std::int32_t FrameWidth() const;

  // The defaults are taCenter alignment, a raised outer bevel of width 1, no inner bevel and a
  // bsNone border.
  TAlignment alignment_ = TAlignment::taCenter;
  TPanelBevel bevel_inner_ = TPanelBevel::bvNone;
  TPanelBevel bevel_outer_ = TPanelBevel::bvRaised;
  std::int32_t bevel_width_ = 1;
  TControlBorderStyle border_style_ = TControlBorderStyle::bsNone;
  bool locked_ = false;
};

class TPanel : public TCustomPanel {
  VELMORA_CLASS(TPanel)

 public:
  explicit TPanel(TComponent* owner);
};

// A page of a notebook: holds the controls shown while it is the active page.
class TPage : public TCustomControl {
  VELMORA_CLASS(TPage)

 public:
  explicit TPage(TComponent* owner);
};

// PageList is only declared here and held by unique_ptr. The destructor must be defined where
// PageList is complete, since unique_ptr needs the full type to delete it, which is why ~TNotebook
// is declared.
class TNotebook : public TCustomControl {
  VELMORA_CLASS(TNotebook)

 public:
  explicit TNotebook(TComponent* owner);
  ~TNotebook() override;
  // The page names; each line's object is its TPage. Adding a line adds a page.
  TStrings* Pages() const;
  void SetPages(TStrings* pages);
  std::int32_t PageIndex() const { return page_index_; }
  void SetPageIndex(std::int32_t index);
  std::string ActivePage() const;
  void SetActivePage(std::string name);
  const TNotifyEvent& OnPageChanged() const { return on_page_changed_; }
  void SetOnPageChanged(TNotifyEvent handler) { on_page_changed_ = std::move(handler); }

 private:
  class PageList;
  void ShowPage();

  std::unique_ptr<PageList> pages_;
  std::int32_t page_index_ = 0;
  TNotifyEvent on_page_changed_;
};

// Holds its sections in a TControlItems but hands them out as TStrings, so Sections() and
// SetSections() work on the same owned list. SetSections passes its argument to Assign and keeps
// no pointer.
class THeader : public TCustomControl {
  VELMORA_CLASS(THeader)

 public:
  explicit THeader(TComponent* owner);
  ~THeader() override;
  std::int32_t SectionWidth(std::int32_t index) const;
  void SetSectionWidth(std::int32_t index, std::int32_t width);
  TStrings* Sections() const { return sections_.get(); }
  void SetSections(TStrings* sections) { sections_->Assign(sections); }
  bool AllowResize() const { return allow_resize_; }
  // SetAllowResize and the OnSizing and OnSized setters only store their value; widths are read
  // and set by index through SectionWidth and SetSectionWidth.
  void SetAllowResize(bool value) { allow_resize_ = value; }
  TControlBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TControlBorderStyle style);
  const TSectionEvent& OnSizing() const { return on_sizing_; }
  void SetOnSizing(TSectionEvent handler) { on_sizing_ = std::move(handler); }
  const TSectionEvent& OnSized() const { return on_sized_; }
  void SetOnSized(TSectionEvent handler) { on_sized_ = std::move(handler); }

 protected:
  void Paint(QPainter& painter) override;

 private:
  std::unique_ptr<TControlItems> sections_;
  std::vector<std::int32_t> widths_;
  // Resizing is allowed by default, and the border starts as bsSingle, unlike TCustomPanel's
  // bsNone.
  bool allow_resize_ = true;
  TControlBorderStyle border_style_ = TControlBorderStyle::bsSingle;
  TSectionEvent on_sizing_, on_sized_;
};

// The constructor is protected, so TRadioGroup is how one is created. items_ holds the entries
// behind a TStrings interface; group_ and buttons_ hold the Qt side, which BuildButtons and
// ArrangeButtons manage.
class TCustomRadioGroup : public TCustomGroupBox {
  VELMORA_CLASS(TCustomRadioGroup)

 public:
  ~TCustomRadioGroup() override;
  std::int32_t Columns() const { return columns_; }
  void SetColumns(std::int32_t columns);
  std::int32_t ItemIndex() const { return item_index_; }
  void SetItemIndex(std::int32_t index);
  TStrings* Items() const { return items_.get(); }
  void SetItems(TStrings* items) { items_->Assign(items); }
  bool WidgetEvent(QWidget* widget, QEvent* event) override;

 protected:
  explicit TCustomRadioGroup(TComponent* owner);
  // Answers false, as TSpeedButton does, instead of whatever the base reports.
  bool ClicksOnMouseUp() const override { return false; }

 private:
  void BuildButtons();
  void ArrangeButtons();

  std::unique_ptr<TControlItems> items_;
  QButtonGroup* group_;
  std::vector<QWidget*> buttons_;
  std::int32_t columns_ = 1;
  // No item is chosen at first (-1), and items are laid out in one column.
  std::int32_t item_index_ = -1;
  bool filling_ = false;
};

class TRadioGroup : public TCustomRadioGroup {
  VELMORA_CLASS(TRadioGroup)

 public:
  explicit TRadioGroup(TComponent* owner);
};

// ---- Buttons with glyphs

enum class TButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum class TButtonState : std::uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };
enum class TButtonStyle : std::uint8_t { bsAutoDetect, bsWin31, bsNew };
enum class TBitBtnKind : std::uint8_t { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// A flat button that can stay down; buttons of one GroupIndex (above 0) on one parent act
// as radio buttons, and AllowAllUp lets the last one be released.
class TSpeedButton : public TGraphicControl {
  VELMORA_CLASS(TSpeedButton)

 public:
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;
  bool AllowAllUp() const { return allow_all_up_; }
  // SetAllowAllUp, SetMargin and SetSpacing only store their value; GroupIndex, Down, Flat, Layout
  // and NumGlyphs go through out-of-line setters.
  void SetAllowAllUp(bool value) { allow_all_up_ = value; }
  std::int32_t GroupIndex() const { return group_index_; }
  void SetGroupIndex(std::int32_t index);
  bool Down() const { return down_; }
  void SetDown(bool down);
  bool Flat() const { return flat_; }
  void SetFlat(bool flat);
  TBitmap* Glyph() const { return glyph_.get(); }
  // The glyph bitmap is owned here; SetGlyph passes its argument to Assign and keeps no pointer.
  void SetGlyph(TBitmap* glyph) { glyph_->Assign(glyph); }
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout layout);
  std::int32_t Margin() const { return margin_; }
  void SetMargin(std::int32_t margin) { margin_ = margin; }
  std::int32_t NumGlyphs() const { return num_glyphs_; }
  void SetNumGlyphs(std::int32_t count);
  std::int32_t Spacing() const { return spacing_; }
  void SetSpacing(std::int32_t spacing) { spacing_ = spacing; }
  void Click() override;

 protected:
  void TextChanged() override;
  bool ClicksOnMouseUp() const override { return false; }

 private:
  void ShowGlyph();

  QToolButton* button_;
  std::unique_ptr<TBitmap> glyph_;
  bool allow_all_up_ = false;
  // Group 0 means the button belongs to no radio group, since only indexes above 0 group buttons.
  std::int32_t group_index_ = 0;
  bool down_ = false;
  bool flat_ = false;
  TButtonLayout layout_ = TButtonLayout::blGlyphLeft;
  // The defaults are margin -1, spacing 4, one glyph, glyph on the left, not flat and not down.
  std::int32_t margin_ = -1;
  std::int32_t num_glyphs_ = 1;
  std::int32_t spacing_ = 4;
};

// A push button with a glyph; its Kind gives it a standard caption, glyph and modal result.
class TBitBtn : public TButton {
  // Uses the same glyph fields and defaults as TSpeedButton (margin -1, spacing 4, one glyph,
  // glyph left) but derives from TButton. Kind starts as bkCustom and Style as bsAutoDetect.
  VELMORA_CLASS(TBitBtn)

 public:
  explicit TBitBtn(TComponent* owner);
  ~TBitBtn() override;
  TBitmap* Glyph() const { return glyph_.get(); }
  void SetGlyph(TBitmap* glyph) { glyph_->Assign(glyph); }
  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind kind);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout layout);
  std::int32_t Margin() const { return margin_; }
  void SetMargin(std::int32_t margin) { margin_ = margin; }
  std::int32_t NumGlyphs() const { return num_glyphs_; }
  void SetNumGlyphs(std::int32_t count);
  TButtonStyle Style() const { return style_; }
  // SetStyle, SetMargin and SetSpacing only store their value; none of them repaints.
  void SetStyle(TButtonStyle style) { style_ = style; }
  std::int32_t Spacing() const { return spacing_; }
  void SetSpacing(std::int32_t spacing) { spacing_ = spacing; }
  // bkClose closes the form; the others act as buttons with their modal result.
  void Click() override;

 private:
  void ShowGlyph();

  std::unique_ptr<TBitmap> glyph_;
  TBitBtnKind kind_ = TBitBtnKind::bkCustom;
  TButtonLayout layout_ = TButtonLayout::blGlyphLeft;
  std::int32_t margin_ = -1;
  std::int32_t num_glyphs_ = 1;
  TButtonStyle style_ = TButtonStyle::bsAutoDetect;
  std::int32_t spacing_ = 4;
};

}  // namespace velmora::toolkit
