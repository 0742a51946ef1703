/*
 * Implements the control classes on Qt widgets. A TControl may own a QWidget, and a global map
 * from widget to control plus one shared event filter routes Qt events to TControl::WidgetEvent,
 * which turns them into the mouse, key, focus and menu events that handlers see. Parent and child
 * links live in TWinControl::controls_. Inserting or removing a child reparents its widget and
 * reapplies inherited colour, font and hint; AlignControls then lays out the aligned children. A
 * handler may free the control or form that raised its event, so code after each FireEvent checks
 * StillAlive against a serial taken beforehand. For the same reason, destruction defers deleting a
 * widget while an event is being dispatched.
 */
#include "toolkit/gui/controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "toolkit/gui/colors_qt.h"
#include "toolkit/gui/forms.h"
#include "toolkit/gui/keys.h"
#include "toolkit/gui/menus.h"
#include "toolkit/gui/qt_app.h"
#include "toolkit/gui/widgets.h"

namespace velmora::toolkit {

VELMORA_DEFINE_CLASS(TDragObject, TObject, {}, {Factory<TDragObject>()})

VELMORA_DEFINE_CLASS(
    TControl, TComponent,
    {Published<&TControl::Left, &TControl::SetLeft>("Left"), Published<&TControl::Top, &TControl::SetTop>("Top"),
     Published<&TControl::Width, &TControl::SetWidth>("Width"),
     Published<&TControl::Height, &TControl::SetHeight>("Height"),
     Published<&TControl::ClientWidth, &TControl::SetClientWidth>("ClientWidth"),
     Published<&TControl::ClientHeight, &TControl::SetClientHeight>("ClientHeight"),
     Published<&TControl::Align, &TControl::SetAlign>("Align"),
     Published<&TControl::Anchors, &TControl::SetAnchors>("Anchors"),
     Published<&TControl::Visible, &TControl::SetVisible>("Visible"),
     Published<&TControl::Enabled, &TControl::SetEnabled>("Enabled"),
     Published<&TControl::Caption, &TControl::SetCaption>("Caption"),
     Published<&TControl::Text, &TControl::SetText>("Text"), Published<&TControl::Hint, &TControl::SetHint>("Hint"),
     Published<&TControl::ShowHint, &TControl::SetShowHint>("ShowHint"),
     Published<&TControl::ParentShowHint, &TControl::SetParentShowHint>("ParentShowHint"),
     Published<&TControl::Color, &TControl::SetColor>("Color"),
     Published<&TControl::ParentColor, &TControl::SetParentColor>("ParentColor"),
     Published<&TControl::Font, &TControl::SetFont>("Font"),
     Published<&TControl::ParentFont, &TControl::SetParentFont>("ParentFont"),
     Published<&TControl::Cursor, &TControl::SetCursor>("Cursor"),
     Published<&TControl::PopupMenu, &TControl::SetPopupMenu>("PopupMenu"),
     Published<&TControl::Canvas>("Canvas"), Published<&TControl::Ctl3D, &TControl::SetCtl3D>("Ctl3D"),
     Published<&TControl::ParentCtl3D, &TControl::SetParentCtl3D>("ParentCtl3D"),
     Published<&TControl::DragCursor, &TControl::SetDragCursor>("DragCursor"),
     Published<&TControl::DragMode, &TControl::SetDragMode>("DragMode"),
     Published<&TControl::DragKind, &TControl::SetDragKind>("DragKind"),
     Published<&TControl::OnClick, &TControl::SetOnClick>("OnClick"),
     Published<&TControl::OnDblClick, &TControl::SetOnDblClick>("OnDblClick"),
     Published<&TControl::OnMouseDown, &TControl::SetOnMouseDown>("OnMouseDown"),
     Published<&TControl::OnMouseUp, &TControl::SetOnMouseUp>("OnMouseUp"),
     Published<&TControl::OnMouseMove, &TControl::SetOnMouseMove>("OnMouseMove"),
     Published<&TControl::OnMouseEnter, &TControl::SetOnMouseEnter>("OnMouseEnter"),
     Published<&TControl::OnMouseLeave, &TControl::SetOnMouseLeave>("OnMouseLeave"),
     Published<&TControl::OnKeyDown, &TControl::SetOnKeyDown>("OnKeyDown"),
     Published<&TControl::OnKeyUp, &TControl::SetOnKeyUp>("OnKeyUp"),
     Published<&TControl::OnKeyPress, &TControl::SetOnKeyPress>("OnKeyPress"),
     Published<&TControl::OnEnter, &TControl::SetOnEnter>("OnEnter"),
     Published<&TControl::OnExit, &TControl::SetOnExit>("OnExit"),
     Published<&TControl::OnResize, &TControl::SetOnResize>("OnResize"),
     Published<&TControl::OnPaint, &TControl::SetOnPaint>("OnPaint"),
     Published<&TControl::OnDragDrop, &TControl::SetOnDragDrop>("OnDragDrop"),
     Published<&TControl::OnDragOver, &TControl::SetOnDragOver>("OnDragOver"),
     Published<&TControl::OnEndDrag, &TControl::SetOnEndDrag>("OnEndDrag"),
     Published<&TControl::OnStartDrag, &TControl::SetOnStartDrag>("OnStartDrag")},
    {})

VELMORA_DEFINE_CLASS(TWinControl, TControl,
                     {Published<&TWinControl::TabOrder, &TWinControl::SetTabOrder>("TabOrder"),
                      Published<&TWinControl::TabStop, &TWinControl::SetTabStop>("TabStop"),
                      Published<&TWinControl::Handle>("Handle"), Published<&TWinControl::Showing>("Showing"),
                      Published<&TWinControl::ControlCount>("ControlCount"),
                      Published<&TWinControl::Brush>("Brush"),
                      Published<&TWinControl::HelpContext, &TWinControl::SetHelpContext>("HelpContext"),
                      Published<&TWinControl::BorderWidth, &TWinControl::SetBorderWidth>("BorderWidth")},
                     {})
VELMORA_DEFINE_CLASS(TGraphicControl, TControl, {}, {})
VELMORA_DEFINE_CLASS(TCustomControl, TWinControl, {}, {})

// ---------------------------------------------------------------------------------------
// Event errors

namespace {

// A function-local static, so the handler exists on first use whatever the order of static
// initialization.
std::function<void(std::exception_ptr)>& EventErrorHandler() {
  static std::function<void(std::exception_ptr)> handler;
  return handler;
}

}  // namespace

void SetEventErrorHandler(std::function<void(std::exception_ptr)> handler) {
  EventErrorHandler() = std::move(handler);
}

// An installed handler takes the error. Otherwise, or if the handler throws, the message goes to
// stderr.
void ReportEventError(std::exception_ptr error) {
  if (EventErrorHandler()) {
    try {
      EventErrorHandler()(error);
      return;
    } catch (...) {
      // The handler itself failed: fall back to saying it on the error stream.
    }
  }
  // Rethrowing is how the message is recovered from an exception_ptr; exceptions not derived from
  // std::exception get a generic line.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error in an event handler: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Error in an event handler\n");
  }
}

// ---------------------------------------------------------------------------------------
// Widgets and their controls

namespace {

// Allocated and never freed, so the map outlives static destruction, and controls destroyed late
// can still erase their entries.
std::unordered_map<const QWidget*, TControl*>& WidgetControls() {
  static auto* map = new std::unordered_map<const QWidget*, TControl*>;
  return *map;
}

class ControlEventFilter final : public QObject {
 public:
  // One filter serves every watched widget. Returning true swallows the event; unknown widgets and
  // non-widgets pass straight on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    TControl* control = TControl::FromWidget(widget);
    if (control == nullptr) return false;
    // The guard marks a dispatch in progress. The destructor checks it so that it does not delete
    // a widget inside its own event.
    DispatchGuard guard;
    return control->WidgetEvent(widget, event);
  }
};

// Leaked on purpose for the same reason as the map: widgets may still refer to the filter during
// shutdown.
ControlEventFilter& EventFilter() {
  static auto* filter = new ControlEventFilter;
  return *filter;
}

// Merges keyboard modifiers and the buttons held into one set; key events pass Qt::NoButton.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState shift;
  if (modifiers & Qt::ShiftModifier) shift.Include(TEShiftState::ssShift);
  if (modifiers & Qt::AltModifier) shift.Include(TEShiftState::ssAlt);
  if (modifiers & Qt::ControlModifier) shift.Include(TEShiftState::ssCtrl);
  if (modifiers & Qt::MetaModifier) shift.Include(TEShiftState::ssMeta);
  if (buttons & Qt::LeftButton) shift.Include(TEShiftState::ssLeft);
  if (buttons & Qt::RightButton) shift.Include(TEShiftState::ssRight);
  if (buttons & Qt::MiddleButton) shift.Include(TEShiftState::ssMiddle);
  return shift;
}

// Any button other than right and middle, back and forward included, reports as left.
TMouseButton ButtonOf(Qt::MouseButton button) {
  if (button == Qt::RightButton) return TMouseButton::mbRight;
  if (button == Qt::MiddleButton) return TMouseButton::mbMiddle;
  return TMouseButton::mbLeft;
}

// Unlisted cursors, crDefault and crArrow among them, give the arrow.
Qt::CursorShape CursorShapeOf(TCursor cursor) {
  switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: case crVSplit: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: case crHSplit: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crDrag: case crMultiDrag: return Qt::DragMoveCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

// Whether an object still lives as the same object (a handler may have freed it).
bool StillAlive(const TObject* object, std::uint64_t serial) {
  // A new object may reuse the address of a freed one, and the serial tells the two apart.
  return TObject::IsLiveObject(object) && object->Serial() == serial;
}

}  // namespace

// Returns null for any widget never watched, and for one whose control's destructor has erased it.
TControl* TControl::FromWidget(const QWidget* widget) {
  const auto found = WidgetControls().find(widget);
  return found == WidgetControls().end() ? nullptr : found->second;
}

TControl::TControl(TComponent* owner) : TComponent(owner), font_(std::make_unique<TFont>()) {
  EnsureGuiApplication();
  // font_from_parent_ is true only while FromParentFont copies the parent's font. Such a copy
  // keeps ParentFont on, while any other font change turns it off. Every change reaches the widget
  // through ApplyFont.
  font_->SetOnChange([this](TObject*) {
    if (!font_from_parent_) parent_font_ = false;
    ApplyFont();
    FontChanged();
  });
}

// Popup menu and parent links are cut first, so neither calls back into a half-destroyed control.
TControl::~TControl() {
  Destroying();
  if (popup_menu_ != nullptr) popup_menu_->RemoveFreeNotification(this);
  // RemoveControl also hides and unparents the widget, so it does not die with the parent's
  // widget.
  if (parent_ != nullptr) parent_->RemoveControl(this);
  // Forget every widget of this control, so Qt events that still come find nobody.
  for (auto it = WidgetControls().begin(); it != WidgetControls().end();) {
    // Every entry is checked, because WatchWidget can register several widgets for one control.
    it = it->second == this ? WidgetControls().erase(it) : std::next(it);
  }
  if (widget_ != nullptr) {
    QWidget* widget = widget_;
    widget_ = nullptr;
    // deleteLater frees the widget once Qt has left the event; hiding and unparenting make it
    // vanish now.
    if (DispatchGuard::Active()) {
      // Qt is inside an event of this widget (a handler freed its own control).
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    } else {
      delete widget;
    }
  }
}

// widget must not be null. The widget is registered first, then every property stored so far is
// pushed onto it.
void TControl::SetWidget(QWidget* widget) {
  widget_ = widget;
  WatchWidget(widget);
  // Unhandled mouse events may still travel up to parent widgets.
  widget->setAttribute(Qt::WA_NoMousePropagation, false);
  ApplyBounds();
  ApplyVisible();
  ApplyColor();
  ApplyFont();
  widget->setEnabled(enabled_);
}

// Also usable for further widgets of the same control; events from all of them reach WidgetEvent.
void TControl::WatchWidget(QWidget* widget) {
  WidgetControls()[widget] = this;
  widget->installEventFilter(&EventFilter());
}

// ---- Bounds

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  // Negative sizes clamp to 0. The early return for unchanged bounds also ends the loop when
  // AlignControls sets bounds a control already has.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  ApplyBounds();
  // While the parent is aligning, the move came from AlignControls itself, so it must not start a
  // layout again. An aligned control moved from outside makes its parent lay out again, which may
  // put it back.
  if (parent_ != nullptr && align_ != TAlign::alNone && !parent_->aligning_) parent_->AlignControls();
}

void TControl::ApplyBounds() {
  if (widget_ == nullptr) return;
  widget_->setGeometry(left_, top_, width_, height_);
  // A scrolling parent recalculates its scroll range after each child moves.
  if (auto* scrolling = dynamic_cast<TScrollingWinControl*>(parent_)) scrolling->UpdateScrollRange();
}

namespace {
// Among controls of one alignment at the same place, the one aligned last goes first.
std::int64_t NextAlignOrder() {
  // Decreasing values let a later call sort first under the ascending compare in AlignControls:
  // the first call gets -1, the second -2, and -2 < -1.
  static std::int64_t next = 0;
  return --next;
}
}  // namespace

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  align_order_ = NextAlignOrder();
  if (parent_ != nullptr) parent_->AlignControls();
}

// ---- Parent

void TControl::SetParent(TWinControl* parent) {
  // Walks up from the new parent. Finding this control there would make a cycle.
  if (parent == parent_) return;
  for (const TControl* up = parent; up != nullptr; up = up->parent_) {
    if (up == this) throw EInvalidOperation("A control cannot have itself as its parent");
  }
  // SetParent(nullptr) only removes; InsertControl does the widget reparenting and the inheriting.
  if (parent_ != nullptr) parent_->RemoveControl(this);
  if (parent != nullptr) parent->InsertControl(this);
}

// Changes only widget stacking; controls_ and so the layout order stay as they are.
void TControl::BringToFront() {
  if (widget_ != nullptr) widget_->raise();
}

void TControl::SendToBack() {
  if (widget_ != nullptr) widget_->lower();
}

// Returns the point unchanged when there is no widget to map through.
TPoint TControl::ClientToScreen(TPoint point) const {
  const QWidget* origin = CoordinateWidget();
  if (origin == nullptr) return point;
  const QPoint global = origin->mapToGlobal(QPoint(point.x, point.y));
  return {global.x(), global.y()};
}

TPoint TControl::ScreenToClient(TPoint point) const {
  const QWidget* origin = CoordinateWidget();
  if (origin == nullptr) return point;
  const QPoint local = origin->mapFromGlobal(QPoint(point.x, point.y));
  return {local.x(), local.y()};
}

// ---- State

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  ApplyVisible();
  // AlignControls skips invisible controls, so hiding or showing an aligned control moves its
  // siblings.
  if (parent_ != nullptr && align_ != TAlign::alNone) parent_->AlignControls();
}

void TControl::ApplyVisible() {
  if (widget_ == nullptr) return;
  // A widget is shown only if it has a parent or is a window; otherwise Qt would show a parentless
  // widget as its own top-level window.
  widget_->setVisible(visible_ && (parent_ != nullptr || IsWindow()));
}

// Needs the whole chain up to a parent that reports Showing; a control without a parent reports
// false at this level.
bool TControl::Showing() const { return visible_ && parent_ != nullptr && parent_->Showing(); }

// EnabledChanged is the hook that subclasses can extend.
void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  EnabledChanged();
}

void TControl::EnabledChanged() {
  if (widget_ != nullptr) widget_->setEnabled(enabled_);
}

// ---- Text

void TControl::SetText(std::string text) {
  text_ = std::move(text);
  TextChanged();
}

// bufSize counts room for a terminator, as a C buffer would, so at most bufSize - 1 bytes are
// kept. For "Hello" with bufSize 3, buffer is "He" and the result is 2.
std::int32_t TControl::GetTextBuf(std::string& buffer, std::int32_t bufSize) const {
  if (bufSize <= 0) {
    buffer.clear();
    return 0;
  }
  buffer = GetText().substr(0, static_cast<std::size_t>(bufSize - 1));
  return static_cast<std::int32_t>(buffer.size());
}

// ---- Looks

void TControl::SetColor(TColor color) {
  // Setting a colour explicitly ends inheriting from the parent.
  color_ = color;
  parent_color_ = false;
  ColorChanged();
}

// Turning the flag off keeps the inherited colour as the control's own value.
void TControl::SetParentColor(bool value) {
  parent_color_ = value;
  if (value) FromParentColor();
  ColorChanged();
}

// Copies the parent's stored value directly, clDefault and clNone included.
void TControl::FromParentColor() {
  if (parent_color_ && parent_ != nullptr) color_ = parent_->color_;
}

void TControl::ColorChanged() { ApplyColor(); }

void TControl::ApplyColor() {
  if (widget_ == nullptr) return;
  QPalette palette = widget_->palette();
  // An own colour needs a fill. Otherwise the application palette's colour for the role comes back
  // and autofill is off, so the parent shows through.
  const bool own = !parent_color_ && color_ != clDefault && color_ != clNone;
  if (own) {
    palette.setColor(widget_->backgroundRole(), ColorToQColor(color_));
    widget_->setPalette(palette);
  } else {
    palette.setColor(widget_->backgroundRole(), QApplication::palette(widget_).color(widget_->backgroundRole()));
    widget_->setPalette(palette);
  }
  widget_->setAutoFillBackground(own);
}

// Like SetParentColor: turning it off keeps the copied font as the control's own.
void TControl::SetParentFont(bool value) {
  parent_font_ = value;
  if (value) FromParentFont();
  ApplyFont();
  FontChanged();
}

// The flag makes the font's OnChange callback (set in the constructor) leave parent_font_ on
// during this copy.
void TControl::FromParentFont() {
  if (!parent_font_ || parent_ == nullptr) return;
  font_from_parent_ = true;
  font_->Assign(parent_->Font());
  font_from_parent_ = false;
}

void TControl::FontChanged() {}

// The font colour goes into the text roles of the Active and Inactive groups only, so disabled
// text keeps the palette's grey.
void TControl::ApplyFont() {
  if (widget_ == nullptr) return;
  widget_->setFont(font_->ToQFont());
  QPalette palette = widget_->palette();
  const TColor color = font_->Color();
  const QColor text = ColorToQColor(color);
  // clNone and clDefault leave the palette's text colours alone.
  if (text.isValid() && color != clNone) {
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(QPalette::Active, role, text);
      palette.setColor(QPalette::Inactive, role, text);
    }
    widget_->setPalette(palette);
  }
}

void TControl::SetHint(std::string hint) {
  hint_ = std::move(hint);
  UpdateHint();
}

// An explicit ShowHint ends inheriting from the parent.
void TControl::SetShowHint(bool show) {
  show_hint_ = show;
  parent_show_hint_ = false;
  UpdateHint();
}

void TControl::SetParentShowHint(bool value) {
  parent_show_hint_ = value;
  UpdateHint();
}

// With ParentShowHint, the control's own show_hint_ is ignored. The first ancestor that does not
// inherit decides; if every ancestor inherits, the hint shows.
void TControl::UpdateHint() {
  if (widget_ == nullptr) return;
  bool show = show_hint_;
  if (parent_show_hint_) {
    show = true;
    for (const TControl* up = parent_; up != nullptr; up = up->parent_) {
      if (!up->parent_show_hint_) {
        show = up->show_hint_;
        break;
      }
    }
  }
  // The part before "|" is the short hint that pops up.
  const std::string shown = hint_.substr(0, hint_.find('|'));
  // Without a "|", find returns npos and the whole hint is used.
  widget_->setToolTip(show ? gui::Q(shown) : QString());
}

// The value is stored even without a widget, but only applied when one exists.
void TControl::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  if (widget_ == nullptr) return;
  // crDefault unsets the cursor, so the widget takes its parent's.
  if (cursor == crDefault) {
    widget_->unsetCursor();
  } else {
    widget_->setCursor(QCursor(CursorShapeOf(cursor)));
  }
}

// FreeNotification makes Notification clear popup_menu_ when the menu is freed.
void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (menu == popup_menu_) return;
  if (popup_menu_ != nullptr) popup_menu_->RemoveFreeNotification(this);
  popup_menu_ = menu;
  if (menu != nullptr) menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == popup_menu_) popup_menu_ = nullptr;
}

// Created on first request, so controls that never paint or draw hold no canvas.
TCanvas* TControl::Canvas() const {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>();
  return canvas_.get();
}

// Only sets the flag; EndDrag fires OnEndDrag once per drag, with a null target at 0, 0.
void TControl::BeginDrag(bool) { dragging_ = true; }

void TControl::EndDrag(bool) {
  if (!dragging_) return;
  dragging_ = false;
  FireEvent(on_end_drag_, this, static_cast<TObject*>(nullptr), 0, 0);
}

// Accepts any message and always returns 0.
std::int32_t TControl::Perform(std::uint32_t, std::int32_t, std::int32_t) { return 0; }

// ---- Painting

void TControl::Invalidate() {
  if (widget_ != nullptr) widget_->update();
}

// Paints at once, unlike Invalidate and Update, which only schedule a paint.
void TControl::Repaint() {
  if (widget_ != nullptr) widget_->repaint();
}

void TControl::Update() {
  if (widget_ != nullptr) widget_->update();
}

void TControl::Paint(QPainter& painter) { PaintWithCanvas(painter); }

// The canvas takes the control's font and colour before BeginPaint, so OnPaint draws with them.
void TControl::PaintWithCanvas(QPainter& painter) {
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(font_.get());
  canvas->Brush()->SetColor(color_);
  canvas->BeginPaint(&painter);
  const std::uint64_t serial = Serial();
  FireEvent(on_paint_, this);
  // The canvas belongs to the control, so a handler that freed the control leaves no canvas to
  // end.
  if (StillAlive(this, serial)) canvas->EndPaint();
}

// ---- Actions and Qt events

void TControl::Click() { FireEvent(on_click_, this); }
// Also run by HandleMouse after a double click.
void TControl::DblClick() { FireEvent(on_dbl_click_, this); }

// The serial is taken before any handler runs, so the popup branch can tell whether the control
// survived.
bool TControl::WidgetEvent(QWidget* widget, QEvent* event) {
  const std::uint64_t serial = Serial();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      return HandleMouse(widget, event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return HandleKey(widget, event);
    case QEvent::FocusIn:
      // Focus on the main widget always fires OnEnter; focus on another watched widget fires it
      // only for a reason other than Qt::OtherFocusReason, the reason SetFocus uses.
      if (widget == widget_ || static_cast<QFocusEvent*>(event)->reason() != Qt::OtherFocusReason) {
        FireEvent(on_enter_, this);
      }
      return false;
    case QEvent::FocusOut:
      FireEvent(on_exit_, this);
      return false;
    case QEvent::Enter:
      FireEvent(on_mouse_enter_, this);
      return false;
    case QEvent::Leave:
      FireEvent(on_mouse_leave_, this);
      return false;
    case QEvent::ContextMenu:
      if (popup_menu_ != nullptr && popup_menu_->AutoPopup()) {
        const QPoint global = static_cast<QContextMenuEvent*>(event)->globalPos();
        popup_menu_->SetPopupComponent(this);
        popup_menu_->Popup(global.x(), global.y());
        // The event counts as handled while the control lives; if the popup freed it, Qt gets
        // false.
        return StillAlive(this, serial);
      }
      return false;
    default:
      return false;
  }
}

bool TControl::HandleMouse(QWidget* widget, QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  QPoint pos = mouse->position().toPoint();
  // Positions from other watched widgets are mapped through global coordinates into the coordinate
  // widget's space, so handlers always get the control's client coordinates.
  if (QWidget* origin = CoordinateWidget(); origin != nullptr && widget != origin) {
    pos = origin->mapFromGlobal(widget->mapToGlobal(pos));
  }
  TShiftState shift = ShiftOf(mouse->modifiers(), mouse->buttons());
  const std::uint64_t serial = Serial();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Remembers the press, so a release reaches Click only after a press on this control.
      mouse_pressed_ = true;
      FireEvent(on_mouse_down_, this, ButtonOf(mouse->button()), shift, pos.x(), pos.y());
      break;
    case QEvent::MouseButtonDblClick:
      // The double click reaches OnMouseDown with ssDouble, then OnDblClick, unless that handler
      // freed the control.
      shift.Include(TEShiftState::ssDouble);
      FireEvent(on_mouse_down_, this, ButtonOf(mouse->button()), shift, pos.x(), pos.y());
      if (StillAlive(this, serial)) DblClick();
      break;
    case QEvent::MouseButtonRelease: {
      const bool pressed = mouse_pressed_;
      mouse_pressed_ = false;
      FireEvent(on_mouse_up_, this, ButtonOf(mouse->button()), shift, pos.x(), pos.y());
      // Click needs the left button, a press seen before, ClicksOnMouseUp, and the release inside
      // the widget's own rectangle. Dragging off the control before releasing therefore fires no
      // click.
      if (StillAlive(this, serial) && pressed && mouse->button() == Qt::LeftButton && ClicksOnMouseUp() &&
          widget->rect().contains(mouse->position().toPoint())) {
        Click();
      }
      break;
    }
    default:
      // Every other event routed here, including button-less moves, reaches OnMouseMove.
      FireEvent(on_mouse_move_, this, shift, pos.x(), pos.y());
      break;
  }
  // A handler that freed the control leaves nothing for the widget to act on.
  return !StillAlive(this, serial);
}

// Returns whether the widget may go on with the key. Keys with no virtual-key code pass untouched.
bool TControl::DoKeyDown(QKeyEvent* event) {
  std::uint16_t key = VirtualKeyFromQt(event->key());
  if (key == 0) return true;
  const TShiftState shift = ShiftOf(event->modifiers(), Qt::NoButton);
  const std::uint64_t serial = Serial();
  TForm* form = GetParentForm(this);
  // With KeyPreview the form's OnKeyDown runs first; a key of 0 afterwards, or a freed control,
  // stops the key.
  if (form != nullptr && form != this && form->KeyPreview()) {
    const std::uint64_t formSerial = form->Serial();
    FireEvent(form->OnKeyDown(), form, key, shift);
    // A freed form must not be asked for DialogKey later.
    if (!StillAlive(form, formSerial)) form = nullptr;
    if (key == 0 || !StillAlive(this, serial)) return false;
  }
  FireEvent(on_key_down_, this, key, shift);
  if (key == 0 || !StillAlive(this, serial)) return false;
  // DialogKey returning true means the form used the key, so the widget does not see it.
  if (form != nullptr && form->DialogKey(key, this)) return false;
  return StillAlive(this, serial);
}

// Returns true to swallow the key. OnKeyPress runs only after DoKeyDown lets the key through.
bool TControl::HandleKey(QWidget* widget, QEvent* event) {
  // The substitute key sent below re-enters this filter and must reach the widget untouched.
  if (synthesizing_key_) return false;
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  const std::uint64_t serial = Serial();
  if (event->type() == QEvent::KeyRelease) {
    std::uint16_t key = VirtualKeyFromQt(keyEvent->key());
    if (key == 0) return false;
    FireEvent(on_key_up_, this, key, ShiftOf(keyEvent->modifiers(), Qt::NoButton));
    // A key of 0 after OnKeyUp, or a freed control, swallows the release.
    return key == 0 || !StillAlive(this, serial);
  }
  if (!DoKeyDown(keyEvent)) return true;
  const QString text = keyEvent->text();
  // Only single characters up to U+00FF reach OnKeyPress; any other text passes to the widget as
  // it is.
  if (text.size() != 1 || text[0].unicode() > 0xFF) return false;
  const char original = static_cast<char>(text[0].unicode());
  char key = original;
  TForm* form = GetParentForm(this);
  if (form != nullptr && form != this && form->KeyPreview()) {
    FireEvent(form->OnKeyPress(), form, key);
    if (key == 0 || !StillAlive(this, serial)) return true;
  }
  FireEvent(on_key_press_, this, key);
  if (!StillAlive(this, serial)) return true;
  if (key == 0) return true;
  // An unchanged character lets the original event go on.
  if (key == original) return false;
  // The handler changed the character: the widget gets the new one instead.
  const QString replaced(QChar(static_cast<unsigned char>(key)));
  // Letters map to Qt::Key_A onward, so 'b' gives Qt::Key_B. Other printable ASCII stays as
  // itself, and anything else gets key code 0 with the text alone.
  const int qtKey = (key >= 'a' && key <= 'z') ? key - 'a' + Qt::Key_A : (key >= ' ' && key < 0x7F ? key : 0);
  QKeyEvent substitute(QEvent::KeyPress, qtKey, keyEvent->modifiers(), replaced);
  synthesizing_key_ = true;
  // Sent synchronously to the same widget, which handles it before this call returns.
  QCoreApplication::sendEvent(widget, &substitute);
  // The flag is a member, so it is reset only if the handlers left the control alive; the original
  // event is swallowed either way.
  if (StillAlive(this, serial)) synthesizing_key_ = false;
  return true;
}

// ---------------------------------------------------------------------------------------
// Windowed controls

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(std::make_unique<TBrush>()) {
  // The brush starts with the control's colour; ColorChanged keeps the two equal afterwards.
  brush_->SetColor(Color());
}

// RemoveControl skips aligning while csDestroying is set, so no layout runs for each child as it
// leaves.
TWinControl::~TWinControl() {
  Destroying();
  // Children go with their parent; each leaves the list as it goes.
  while (!controls_.empty()) delete controls_.back();
}

// An index outside 0 to ControlCount() - 1 raises EListError.
TControl* TWinControl::Controls(std::int32_t index) const {
  if (index < 0 || index >= ControlCount()) throw EListError(ListIndexErrorText(index));
  return controls_[static_cast<std::size_t>(index)];
}

// Inserting a control that is already a child, or null, does nothing.
void TWinControl::InsertControl(TControl* control) {
  if (control == nullptr || control->parent_ == this) return;
  // Leaving the old parent also hides and unparents the widget before it moves here.
  if (control->parent_ != nullptr) control->parent_->RemoveControl(control);
  control->parent_ = this;
  controls_.push_back(control);
  if (QWidget* widget = control->Widget()) {
    // Children go into ClientWidget, which a subclass may make an inner widget, not necessarily
    // the control's own.
    widget->setParent(ClientWidget());
    control->ApplyBounds();
    control->ApplyVisible();
  }
  // The inherited colour, font and hint come after the link is set, since each reads parent_.
  control->FromParentColor();
  control->ApplyColor();
  control->FromParentFont();
  control->UpdateHint();
  // As with SetAlign: a control that joins goes before others at its place.
  if (control->Align() != TAlign::alNone) control->align_order_ = NextAlignOrder();
  // Lays out the siblings again even when the new child is not aligned.
  AlignControls();
}

// The control is not freed; it is only unlinked, and its widget is hidden and parentless until it
// gets a new parent.
void TWinControl::RemoveControl(TControl* control) {
  const auto found = std::find(controls_.begin(), controls_.end(), control);
  if (found == controls_.end()) return;
  controls_.erase(found);
  control->parent_ = nullptr;
  if (QWidget* widget = control->Widget()) {
    widget->hide();
    widget->setParent(nullptr);
  }
  // Assumes the csDestroying bit is set while this control is being destroyed, so dying parents
  // skip the layout.
  if (!ComponentState().Contains(TComponentStateE::csDestroying)) AlignControls();
}

// True for this control itself and for any descendant, however deep.
bool TWinControl::ContainsControl(TControl* control) const {
  for (const TControl* up = control; up != nullptr; up = up->parent_) {
    if (up == this) return true;
  }
  return false;
}

// DisableAlign calls nest; only the call that brings the count back to 0 aligns, and calls at 0
// are ignored.
void TWinControl::EnableAlign() {
  if (align_disabled_ > 0 && --align_disabled_ == 0) AlignControls();
}

// The client area is inset by BorderWidth on every side.
TRect TWinControl::AlignRect() const {
  TRect rect = ClientRect();
  rect.Left += border_width_;
  rect.Top += border_width_;
  rect.Right -= border_width_;
  rect.Bottom -= border_width_;
  return rect;
}

// Groups are placed in the fixed order top, bottom, left, right, client. Top and bottom controls
// therefore span the full width, left and right ones fit between them, and client ones fill what
// remains. For a 200×100 client with an alTop of height 30, an alLeft of width 50 and an alClient,
// the results are (0,0,200,30), (0,30,50,70) and (50,30,150,70).
void TWinControl::AlignControls() {
  // aligning_ also stops the SetBounds calls below from aligning again through SetBounds' own
  // check.
  if (align_disabled_ > 0 || aligning_) return;
  aligning_ = true;
  TRect rect = AlignRect();
  // Order within one alignment: by place; at the same place the control aligned last first,
  // then the list's order.
  const auto keyOf = [](const TControl* c) {
    switch (c->Align()) {
      case TAlign::alTop: return c->Top();
      // Bottom and right keys are negated edges, so the control whose far edge lies nearest the
      // parent's edge is placed first, against that edge.
      case TAlign::alBottom: return -(c->Top() + c->Height());
      case TAlign::alLeft: return c->Left();
      case TAlign::alRight: return -(c->Left() + c->Width());
      default: return 0;
    }
  };
  for (TAlign align : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    std::vector<TControl*> group;
    for (TControl* c : controls_) {
      if (c->Align() == align && c->Visible()) group.push_back(c);
    }
    std::stable_sort(group.begin(), group.end(), [&](const TControl* a, const TControl* b) {
      const std::int32_t ka = keyOf(a), kb = keyOf(b);
      return ka != kb ? ka < kb : a->align_order_ < b->align_order_;
    });
    for (TControl* c : group) {
      // The clamps keep the rectangle from inverting once earlier controls have used up the space,
      // so later ones get size 0.
      const std::int32_t width = std::max(rect.Width(), 0);
      const std::int32_t height = std::max(rect.Height(), 0);
      switch (align) {
        case TAlign::alTop:
          c->SetBounds(rect.Left, rect.Top, width, c->Height());
          rect.Top = std::min(rect.Top + c->Height(), rect.Bottom);
          break;
        case TAlign::alBottom:
          c->SetBounds(rect.Left, rect.Bottom - c->Height(), width, c->Height());
          rect.Bottom = std::max(rect.Bottom - c->Height(), rect.Top);
          break;
        case TAlign::alLeft:
          c->SetBounds(rect.Left, rect.Top, c->Width(), height);
          rect.Left = std::min(rect.Left + c->Width(), rect.Right);
          break;
        case TAlign::alRight:
          c->SetBounds(rect.Right - c->Width(), rect.Top, c->Width(), height);
          rect.Right = std::max(rect.Right - c->Width(), rect.Left);
          break;
        default:
          // Every alClient control gets the same remaining rectangle, so several of them overlap.
          c->SetBounds(rect.Left, rect.Top, width, height);
          break;
      }
    }
  }
  aligning_ = false;
}

// Every bounds change of a windowed control checks whether its client size changed.
void TWinControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  TControl::SetBounds(left, top, width, height);
  ClientResized();
}

// Runs only when the client size changes. The first sizing just records the size and aligns, so
// anchors and OnResize start from the second.
void TWinControl::ClientResized() {
  const std::int32_t width = ClientWidth();
  const std::int32_t height = ClientHeight();
  if (width == last_client_width_ && height == last_client_height_) return;
  const bool first = last_client_width_ < 0;
  const std::int32_t dw = width - last_client_width_;
  const std::int32_t dh = height - last_client_height_;
  last_client_width_ = width;
  last_client_height_ = height;
  if (!first) {
    for (TControl* c : controls_) {
      if (c->Align() != TAlign::alNone) continue;
      const TAnchors anchors = c->Anchors();
      std::int32_t l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
      // With akLeft and akRight a child stretches, with akRight alone it moves. If a parent widens
      // from 100 to 150, a child at left 10 and width 40 gets width 90 in the first case and left
      // 60 in the second. Aligned children are skipped, since AlignControls places them.
      if (anchors.Contains(TAnchorKind::akRight)) {
        if (anchors.Contains(TAnchorKind::akLeft)) w += dw; else l += dw;
      }
      if (anchors.Contains(TAnchorKind::akBottom)) {
        if (anchors.Contains(TAnchorKind::akTop)) h += dh; else t += dh;
      }
      c->SetBounds(l, t, w, h);
    }
  }
  AlignControls();
  if (!first) FireEvent(OnResize(), this);
}

bool TWinControl::WidgetEvent(QWidget* widget, QEvent* event) { return TControl::WidgetEvent(widget, event); }

QWidget* TWinControl::ClientWidget() const { return Widget(); }

// A divider of 0 is ignored. The 64-bit product avoids overflow, and the division truncates toward
// zero: 75 scaled by 3/2 gives 112.
void TWinControl::ScaleBy(std::int32_t multiplier, std::int32_t divider) {
  if (divider == 0) return;
  const auto scale = [&](std::int32_t v) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(v) * multiplier / divider);
  };
  // Alignment is held off while the children move, then runs once in EnableAlign.
  DisableAlign();
  for (TControl* c : controls_) {
    c->SetBounds(scale(c->Left()), scale(c->Top()), scale(c->Width()), scale(c->Height()));
    if (auto* win = dynamic_cast<TWinControl*>(c)) win->ScaleBy(multiplier, divider);
  }
  // Only this control's size scales; its own position stays, since its parent places it.
  SetBounds(Left(), Top(), scale(Width()), scale(Height()));
  EnableAlign();
}

// Moves every child, aligned ones included; the moves make aligned children's parent lay out
// again.
void TWinControl::ScrollBy(std::int32_t deltaX, std::int32_t deltaY) {
  for (TControl* c : controls_) c->SetBounds(c->Left() + deltaX, c->Top() + deltaY, c->Width(), c->Height());
}

// Negative widths become 0; the layout then uses the new inset.
void TWinControl::SetBorderWidth(std::int32_t width) {
  border_width_ = std::max(width, 0);
  AlignControls();
}

// Every control up the chain must be visible and enabled, and the form, if there is one, visible.
bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c != nullptr; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  const TForm* form = GetParentForm(this);
  return form == nullptr || form->Visible();
}

bool TWinControl::Focused() const { return Widget() != nullptr && Widget()->hasFocus(); }

// Raises EInvalidOperation when CanFocus fails. A top-level widget is activated as a window
// instead of taking focus.
void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  if (QWidget* widget = Widget()) {
    if (widget->isWindow()) {
      widget->activateWindow();
    } else {
      widget->setFocus(Qt::OtherFocusReason);
    }
  }
}

// Counts only windowed siblings before this one in the parent's list; the result is -1 without a
// parent.
std::int32_t TWinControl::TabOrder() const {
  if (Parent() == nullptr) return -1;
  std::int32_t order = 0;
  for (const TControl* c : Parent()->controls_) {
    if (c == this) return order;
    if (dynamic_cast<const TWinControl*>(c) != nullptr) ++order;
  }
  return -1;
}

// Example: with the list [A, label, B, C], C->SetTabOrder(0) builds [C, A, B], and the list
// becomes [C, label, A, B]. An order beyond the end puts the control last.
void TWinControl::SetTabOrder(std::int32_t order) {
  TWinControl* parent = Parent();
  if (parent == nullptr) return;
  std::vector<TWinControl*> windowed;
  for (TControl* c : parent->controls_) {
    if (auto* win = dynamic_cast<TWinControl*>(c); win != nullptr && win != this) windowed.push_back(win);
  }
  order = std::clamp(order, 0, static_cast<std::int32_t>(windowed.size()));
  windowed.insert(windowed.begin() + order, this);
  // The list keeps its other members where they are; the windowed ones take the new order.
  std::size_t next = 0;
  for (TControl*& c : parent->controls_) {
    if (dynamic_cast<TWinControl*>(c) != nullptr) c = windowed[next++];
  }
  // Qt's focus chain is then set pairwise in the new order, skipping pairs where a widget is
  // missing.
  for (std::size_t i = 1; i < windowed.size(); ++i) {
    if (windowed[i - 1]->Widget() != nullptr && windowed[i]->Widget() != nullptr) {
      QWidget::setTabOrder(windowed[i - 1]->Widget(), windowed[i]->Widget());
    }
  }
}

// Changes only the Qt focus policy: turning the stop off keeps click focus; turning it on upgrades
// only a pure ClickFocus, so widgets with no focus policy stay unfocusable.
void TWinControl::SetTabStop(bool stop) {
  tab_stop_ = stop;
  if (Widget() == nullptr) return;
  const Qt::FocusPolicy policy = Widget()->focusPolicy();
  if (!stop && (policy & Qt::TabFocus)) Widget()->setFocusPolicy(Qt::ClickFocus);
  if (stop && policy == Qt::ClickFocus) Widget()->setFocusPolicy(Qt::StrongFocus);
}

// Does nothing with any arguments.
void TWinControl::PaintTo(std::int32_t, std::int32_t, std::int32_t) {}

// ColorChanged is virtual, so the change passes down through every level of children that inherit
// colour.
void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  if (brush_ != nullptr && brush_->Color() != Color()) brush_->SetColor(Color());
  for (TControl* c : controls_) {
    if (c->ParentColor()) {
      c->FromParentColor();
      c->ColorChanged();
    }
  }
}

// Only children that inherit the font re-copy it; the others keep their own.
void TWinControl::FontChanged() {
  for (TControl* c : controls_) {
    if (c->ParentFont()) c->FromParentFont();
  }
}

// Returns the topmost ancestor only if it is a TForm; a form nested inside other controls is not
// found, and a form with no parent returns itself.
TForm* GetParentForm(const TControl* control) {
  const TControl* top = control;
  while (top != nullptr && top->Parent() != nullptr) top = top->Parent();
  return dynamic_cast<TForm*>(const_cast<TControl*>(top));
}

}  // namespace velmora::toolkit
