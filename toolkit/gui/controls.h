// Controls: TControl (a rectangle on a parent, with its text, colours, font, visibility and
// mouse and key events), TWinControl (a control that holds other controls and lays out
// the aligned ones), and the two roots of concrete controls, TGraphicControl and
// TCustomControl.
//
// Every control shows as one Qt widget that the control owns; a control's own state
// (bounds, text, colour ...) is kept here and pushed to the widget, so a control reads the
// same before and after it is shown. A control without a parent stays hidden.
//
// Alignment, the classic way: in a parent's client area, the alTop controls are stacked
// from the top (in the order of their Top, then of insertion), then alBottom from the
// bottom, then alLeft and alRight in what is left, and one alClient control takes the rest.
// Unaligned controls anchored right or bottom keep their distance to that edge when the
// parent is resized.
//
// Events are script procedures or C++ callables; an exception inside one is reported
// through the application (ReportEventError) instead of unwinding through Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/component.h"
#include "toolkit/core/stringlist.h"
#include "toolkit/gui/graphics.h"

class QWidget;
class QPainter;
class QEvent;
class QKeyEvent;

namespace velmora::toolkit {

enum class TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAnchorKind : std::uint8_t { akTop, akLeft, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
enum class TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
enum class TEShiftState : std::uint8_t {
  ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssMeta, ssSuper, ssHyper, ssAltGr, ssCaps, ssNum,
  ssScroll, ssTriple, ssQuad,
};
using TShiftState = TSet<TEShiftState>;
enum class TDragMode : std::uint8_t { dmManual, dmAutomatic };
enum class TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
enum class TDragKind : std::uint8_t { dkDrag, dkDock };
enum class TScrollBarKind : std::uint8_t { sbHorizontal, sbVertical };

using TModalResult = std::int32_t;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                              mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;
using TCursor = std::int32_t;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                         crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                         crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                         crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21;

class TDragObject;
class TWinControl;
class TPopupMenu;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, std::int32_t x,
                                       std::int32_t y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, std::int32_t x, std::int32_t y)>;
using TKeyEvent = std::function<void(TObject* sender, std::uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;
using TDragOverEvent = std::function<void(TObject* sender, TObject* source, std::int32_t x, std::int32_t y,
                                          TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, std::int32_t x, std::int32_t y)>;
using TEndDragEvent = TDragDropEvent;
using TStartDragEvent = std::function<void(TObject* sender, TDragObject*& dragObject)>;

// Calls an event handler; an exception it raises goes to the application's error report.
template <class F, class... A>
void FireEvent(const F& handler, A&&... args);
void ReportEventError(std::exception_ptr error);
// Who hears of event errors (the application sets itself; tests may listen).
void SetEventErrorHandler(std::function<void(std::exception_ptr)> handler);

class TDragObject : public TObject {
  VELMORA_CLASS(TDragObject)

 public:
  TDragObject() = default;
  void HideDragImage() {}
  void ShowDragImage() {}
};

class TControl : public TComponent {
  VELMORA_CLASS(TControl)

 public:
  ~TControl() override;

  // ---- Bounds, relative to the parent's client area
  std::int32_t Left() const { return left_; }
  void SetLeft(std::int32_t value) { SetBounds(value, top_, width_, height_); }
  std::int32_t Top() const { return top_; }
  void SetTop(std::int32_t value) { SetBounds(left_, value, width_, height_); }
  std::int32_t Width() const { return width_; }
  void SetWidth(std::int32_t value) { SetBounds(left_, top_, value, height_); }
  std::int32_t Height() const { return height_; }
  void SetHeight(std::int32_t value) { SetBounds(left_, top_, width_, value); }
  virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
  TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
  // The area inside the control's own frame, from (0, 0).
  virtual TRect ClientRect() const { return {0, 0, width_, height_}; }
  std::int32_t ClientWidth() const { return ClientRect().Width(); }
  void SetClientWidth(std::int32_t value) { SetWidth(width_ + value - ClientWidth()); }
  std::int32_t ClientHeight() const { return ClientRect().Height(); }
  void SetClientHeight(std::int32_t value) { SetHeight(height_ + value - ClientHeight()); }
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors) { anchors_ = anchors; }

  // ---- Parent and place
  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  bool HasParent() const { return parent_ != nullptr; }
  void BringToFront();
  void SendToBack();
  TPoint ClientToScreen(TPoint point) const;
  TPoint ScreenToClient(TPoint point) const;

  // ---- State
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Shown on screen: visible, and every parent up to the window too.
  virtual bool Showing() const;

  // ---- Text (Caption and Text are the same text)
  std::string Caption() const { return GetText(); }
  void SetCaption(std::string caption) { SetText(std::move(caption)); }
  std::string Text() const { return GetText(); }
  void SetText(std::string text);
  std::int32_t GetTextLen() const { return static_cast<std::int32_t>(GetText().size()); }
  // The text, cut to bufSize - 1 characters as a buffer of that size would hold it.
  std::int32_t GetTextBuf(std::string& buffer, std::int32_t bufSize) const;
  void SetTextBuf(std::string buffer) { SetText(std::move(buffer)); }

  // ---- Looks
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool value);
  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool value);
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool show);
  bool ParentShowHint() const { return parent_show_hint_; }
  void SetParentShowHint(bool value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  TPopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(TPopupMenu* menu);
  // Drawing during OnPaint (paint boxes, forms, labels); no target outside it.
  TCanvas* Canvas() const;

  // ---- Kept for scripts written for another platform; they change nothing here
  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool value) { ctl3d_ = value; }
  bool ParentCtl3D() const { return parent_ctl3d_; }
  void SetParentCtl3D(bool value) { parent_ctl3d_ = value; }
  TCursor DragCursor() const { return drag_cursor_; }
  void SetDragCursor(TCursor cursor) { drag_cursor_ = cursor; }
  TDragMode DragMode() const { return drag_mode_; }
  void SetDragMode(TDragMode mode) { drag_mode_ = mode; }
  TDragKind DragKind() const { return drag_kind_; }
  void SetDragKind(TDragKind kind) { drag_kind_ = kind; }
  void BeginDrag(bool immediate);
  void EndDrag(bool drop);
  bool Dragging() const { return dragging_; }
  std::int32_t Perform(std::uint32_t msg, std::int32_t wParam, std::int32_t lParam);

  // ---- Painting
  void Invalidate();
  void Refresh() { Repaint(); }
  void Repaint();
  void Update();

  // ---- Actions
  virtual void Click();
  virtual void DblClick();

  // ---- Events
  const TNotifyEvent& OnClick() const { return on_click_; }
  void SetOnClick(TNotifyEvent handler) { on_click_ = std::move(handler); }
  const TNotifyEvent& OnDblClick() const { return on_dbl_click_; }
  void SetOnDblClick(TNotifyEvent handler) { on_dbl_click_ = std::move(handler); }
  const TMouseEvent& OnMouseDown() const { return on_mouse_down_; }
  void SetOnMouseDown(TMouseEvent handler) { on_mouse_down_ = std::move(handler); }
  const TMouseEvent& OnMouseUp() const { return on_mouse_up_; }
  void SetOnMouseUp(TMouseEvent handler) { on_mouse_up_ = std::move(handler); }
  const TMouseMoveEvent& OnMouseMove() const { return on_mouse_move_; }
  void SetOnMouseMove(TMouseMoveEvent handler) { on_mouse_move_ = std::move(handler); }
  const TNotifyEvent& OnMouseEnter() const { return on_mouse_enter_; }
  void SetOnMouseEnter(TNotifyEvent handler) { on_mouse_enter_ = std::move(handler); }
  const TNotifyEvent& OnMouseLeave() const { return on_mouse_leave_; }
  void SetOnMouseLeave(TNotifyEvent handler) { on_mouse_leave_ = std::move(handler); }
  const TKeyEvent& OnKeyDown() const { return on_key_down_; }
  void SetOnKeyDown(TKeyEvent handler) { on_key_down_ = std::move(handler); }
  const TKeyEvent& OnKeyUp() const { return on_key_up_; }
  void SetOnKeyUp(TKeyEvent handler) { on_key_up_ = std::move(handler); }
  const TKeyPressEvent& OnKeyPress() const { return on_key_press_; }
  void SetOnKeyPress(TKeyPressEvent handler) { on_key_press_ = std::move(handler); }
  const TNotifyEvent& OnEnter() const { return on_enter_; }
  void SetOnEnter(TNotifyEvent handler) { on_enter_ = std::move(handler); }
  const TNotifyEvent& OnExit() const { return on_exit_; }
  void SetOnExit(TNotifyEvent handler) { on_exit_ = std::move(handler); }
  const TNotifyEvent& OnResize() const { return on_resize_; }
  void SetOnResize(TNotifyEvent handler) { on_resize_ = std::move(handler); }
  const TNotifyEvent& OnPaint() const { return on_paint_; }
  void SetOnPaint(TNotifyEvent handler) { on_paint_ = std::move(handler); }
  const TDragDropEvent& OnDragDrop() const { return on_drag_drop_; }
  void SetOnDragDrop(TDragDropEvent handler) { on_drag_drop_ = std::move(handler); }
  const TDragOverEvent& OnDragOver() const { return on_drag_over_; }
  void SetOnDragOver(TDragOverEvent handler) { on_drag_over_ = std::move(handler); }
  const TEndDragEvent& OnEndDrag() const { return on_end_drag_; }
  void SetOnEndDrag(TEndDragEvent handler) { on_end_drag_ = std::move(handler); }
  const TStartDragEvent& OnStartDrag() const { return on_start_drag_; }
  void SetOnStartDrag(TStartDragEvent handler) { on_start_drag_ = std::move(handler); }

  // ---- The Qt side
  QWidget* Widget() const { return widget_; }
  // The control that shows this widget, or nullptr.
  static TControl* FromWidget(const QWidget* widget);
  // Qt events of the widget, after the control's own handling (key and mouse events are
  // turned into the control's events first); return true to stop the event.
  virtual bool WidgetEvent(QWidget* widget, QEvent* event);
  // Paints the control (its widget calls this from its paint event).
  void PaintControl(QPainter& painter) { Paint(painter); }
  // Runs OnPaint with the canvas drawing through the painter.
  void PaintWithCanvas(QPainter& painter);
  // The widget mouse coordinates are reported in (a form's client area).
  virtual QWidget* CoordinateWidget() const { return widget_; }

 protected:
  explicit TControl(TComponent* owner);
  // Takes the widget (the control owns it from now on) and brings it up to date.
  void SetWidget(QWidget* widget);
  // Also the widgets of a compound control that receive input of their own.
  void WatchWidget(QWidget* widget);

  virtual std::string GetText() const { return text_; }
  // The stored text changed: show it.
  virtual void TextChanged() {}
  virtual void ColorChanged();
  virtual void FontChanged();
  virtual void EnabledChanged();
  // A click comes from the mouse release (false: the widget reports its own clicks).
  virtual bool ClicksOnMouseUp() const { return true; }
  // A window of its own (a form without a parent): shown as such, not inside a parent.
  virtual bool IsWindow() const { return false; }
  // The widget moved or resized by itself (the user moved a window): take its bounds.
  void StoreBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
  }
  // The default colour for this kind of control (clBtnFace; clWindow for edits).
  void InitVisible(bool visible) { visible_ = visible; }
  void InitColor(TColor color) {
    color_ = color;
    parent_color_ = false;
  }
  virtual void Paint(QPainter& painter);
  void Notification(TComponent* component, TOperation operation) override;

  // Key events as the classic events see them; false when the key must go no further.
  bool DoKeyDown(QKeyEvent* event);
  std::string text_;

 private:
  friend class TWinControl;
  friend class ControlEventFilter;
  void ApplyBounds();
  void ApplyVisible();
  void ApplyColor();
  void ApplyFont();
  void UpdateHint();
  void FromParentColor();
  void FromParentFont();
  bool HandleMouse(QWidget* widget, QEvent* event);
  bool HandleKey(QWidget* widget, QEvent* event);

  TWinControl* parent_ = nullptr;
  QWidget* widget_ = nullptr;
  std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = TAlign::alNone;
  std::int64_t align_order_ = 0;
  TAnchors anchors_{TAnchorKind::akLeft, TAnchorKind::akTop};
  bool visible_ = true;
  bool enabled_ = true;
  TColor color_ = static_cast<TColor>(0x8000000F);  // clBtnFace
  bool parent_color_ = true;
  std::unique_ptr<TFont> font_;
  bool parent_font_ = true;
  bool font_from_parent_ = false;
  std::string hint_;
  bool show_hint_ = false;
  bool parent_show_hint_ = true;
  TCursor cursor_ = crDefault;
  TPopupMenu* popup_menu_ = nullptr;
  mutable std::unique_ptr<TCanvas> canvas_;
  bool ctl3d_ = true;
  bool parent_ctl3d_ = true;
  TCursor drag_cursor_ = crDrag;
  TDragMode drag_mode_ = TDragMode::dmManual;
  TDragKind drag_kind_ = TDragKind::dkDrag;
  bool dragging_ = false;
  bool mouse_pressed_ = false;
  bool synthesizing_key_ = false;

  TNotifyEvent on_click_, on_dbl_click_, on_mouse_enter_, on_mouse_leave_, on_enter_, on_exit_, on_resize_,
      on_paint_;
  TMouseEvent on_mouse_down_, on_mouse_up_;
  TMouseMoveEvent on_mouse_move_;
  TKeyEvent on_key_down_, on_key_up_;
  TKeyPressEvent on_key_press_;
  TDragDropEvent on_drag_drop_;
  TDragOverEvent on_drag_over_;
  TEndDragEvent on_end_drag_;
  TStartDragEvent on_start_drag_;
};

class TWinControl : public TControl {
  VELMORA_CLASS(TWinControl)

 public:
  ~TWinControl() override;

  // ---- Children, in insertion order
  std::int32_t ControlCount() const { return static_cast<std::int32_t>(controls_.size()); }
  TControl* Controls(std::int32_t index) const;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(TControl* control) const;

  // ---- Alignment
  void DisableAlign() { ++align_disabled_; }
  void EnableAlign();
  void Realign() { AlignControls(); }
  // Lays out the aligned and anchored children in the client area.
  void AlignControls();
  void ScaleBy(std::int32_t multiplier, std::int32_t divider);
  void ScrollBy(std::int32_t deltaX, std::int32_t deltaY);
  std::int32_t BorderWidth() const { return border_width_; }
  void SetBorderWidth(std::int32_t width);

  // ---- Focus and tab order
  bool CanFocus() const;
  bool Focused() const;
  void SetFocus();
  std::int32_t TabOrder() const;
  void SetTabOrder(std::int32_t order);
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool stop);

  // ---- Window handles do not exist here: the widget is always there
  std::int32_t Handle() const { return 0; }
  bool HandleAllocated() const { return Widget() != nullptr; }
  void HandleNeeded() {}
  void PaintTo(std::int32_t dc, std::int32_t x, std::int32_t y);
  void UpdateControlState() {}
  TBrush* Brush() const { return brush_.get(); }
  std::int32_t HelpContext() const { return help_context_; }
  void SetHelpContext(std::int32_t context) { help_context_ = context; }

  // Where children's widgets go (a form's client area, a scroll box's contents).
  virtual QWidget* ClientWidget() const;
  bool WidgetEvent(QWidget* widget, QEvent* event) override;
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

 protected:
  explicit TWinControl(TComponent* owner);
  // The rectangle children are aligned in, in ClientWidget's coordinates.
  virtual TRect AlignRect() const;
  void ColorChanged() override;
  void FontChanged() override;
  // The client area has a new size: lay out again (anchors against the old size).
  void ClientResized();

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
  std::unique_ptr<TBrush> brush_;
  std::int32_t align_disabled_ = 0;
  bool aligning_ = false;
  bool tab_stop_ = true;
  std::int32_t help_context_ = 0;
  std::int32_t border_width_ = 0;
  std::int32_t last_client_width_ = -1, last_client_height_ = -1;
};

// Controls that draw themselves and hold no others (labels, shapes, paint boxes).
class TGraphicControl : public TControl {
  VELMORA_CLASS(TGraphicControl)

 protected:
  explicit TGraphicControl(TComponent* owner) : TControl(owner) {}
};

// Windowed controls that draw themselves (panels, group boxes, notebooks).
class TCustomControl : public TWinControl {
  VELMORA_CLASS(TCustomControl)

 protected:
  explicit TCustomControl(TComponent* owner) : TWinControl(owner) {}
};

// The form a control sits on, or nullptr.
class TForm;
TForm* GetParentForm(const TControl* control);

template <class F, class... A>
void FireEvent(const F& handler, A&&... args) {
  if (!handler) return;
  try {
    handler(std::forward<A>(args)...);
  } catch (...) {
    ReportEventError(std::current_exception());
  }
}

}  // namespace velmora::toolkit
