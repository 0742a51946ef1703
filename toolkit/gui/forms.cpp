/*
 * Implements scrolling controls, forms and the application object on Qt widgets, and registers
 * their published properties by name. TControlScrollBar drives one bar of its control's
 * QScrollArea, and TScrollBox sizes an inner contents widget so the area scrolls. A TForm owns a
 * top-level FormWindow holding an optional QMenuBar above a client widget, routes the close box
 * through Close, and runs ShowModal in a nested QEventLoop that TApplication records so Terminate
 * can end it. Because event handlers may free the form, methods take Serial() before firing an
 * event and check StillAlive before touching members again.
 */
#include "toolkit/gui/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMenuBar>
#include <QMessageBox>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>

#include "toolkit/gui/keys.h"
#include "toolkit/gui/menus.h"
#include "toolkit/gui/qt_app.h"
#include "toolkit/gui/stdctrls.h"
#include "toolkit/gui/widgets.h"

namespace velmora::toolkit {

// Entries with a getter and a setter can be set by name; entries with only a getter, such as Kind,
// ScrollPos, ClientHandle and Terminated, have no setter. Only TScrollBox and TForm register a
// factory taking an owner.
VELMORA_DEFINE_CLASS(TControlScrollBar, TPersistent,
                     {Published<&TControlScrollBar::Kind>("Kind"),
                      Published<&TControlScrollBar::ScrollPos>("ScrollPos"),
                      Published<&TControlScrollBar::Margin, &TControlScrollBar::SetMargin>("Margin"),
                      Published<&TControlScrollBar::Increment, &TControlScrollBar::SetIncrement>("Increment"),
                      Published<&TControlScrollBar::Range, &TControlScrollBar::SetRange>("Range"),
                      Published<&TControlScrollBar::Position, &TControlScrollBar::SetPosition>("Position"),
                      Published<&TControlScrollBar::Tracking, &TControlScrollBar::SetTracking>("Tracking"),
                      Published<&TControlScrollBar::Visible, &TControlScrollBar::SetVisible>("Visible")},
                     {})
VELMORA_DEFINE_CLASS(TScrollingWinControl, TWinControl,
                     {Published<&TScrollingWinControl::HorzScrollBar>("HorzScrollBar"),
                      Published<&TScrollingWinControl::VertScrollBar>("VertScrollBar"),
                      Published<&TScrollingWinControl::AutoScroll, &TScrollingWinControl::SetAutoScroll>(
                          "AutoScroll")},
                     {})
VELMORA_DEFINE_CLASS(TScrollBox, TScrollingWinControl,
                     {Published<&TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle>("BorderStyle")},
                     {Factory<TScrollBox, TComponent*>()})
VELMORA_DEFINE_CLASS(
    TForm, TScrollingWinControl,
    {Published<&TForm::Active>("Active"),
     Published<&TForm::ActiveControl, &TForm::SetActiveControl>("ActiveControl"),
     Published<&TForm::BorderIcons, &TForm::SetBorderIcons>("BorderIcons"),
     Published<&TForm::BorderStyle, &TForm::SetBorderStyle>("BorderStyle"),
     Published<&TForm::FormStyle, &TForm::SetFormStyle>("FormStyle"),
     Published<&TForm::KeyPreview, &TForm::SetKeyPreview>("KeyPreview"),
     Published<&TForm::Position, &TForm::SetPosition>("Position"),
     Published<&TForm::WindowState, &TForm::SetWindowState>("WindowState"),
     Published<&TForm::ModalResult, &TForm::SetModalResult>("ModalResult"),
     Published<&TForm::Menu, &TForm::SetMenu>("Menu"),
     Published<&TForm::PixelsPerInch, &TForm::SetPixelsPerInch>("PixelsPerInch"),
     Published<&TForm::PrintScale, &TForm::SetPrintScale>("PrintScale"),
     Published<&TForm::Scaled, &TForm::SetScaled>("Scaled"),
     Published<&TForm::DropTarget, &TForm::SetDropTarget>("DropTarget"),
     Published<&TForm::ObjectMenuItem, &TForm::SetObjectMenuItem>("ObjectMenuItem"),
     Published<&TForm::WindowMenu, &TForm::SetWindowMenu>("WindowMenu"),
     Published<&TForm::ActiveOleControl, &TForm::SetActiveOleControl>("ActiveOleControl"),
     Published<&TForm::ClientHandle>("ClientHandle"), Published<&TForm::ActiveMDIChild>("ActiveMDIChild"),
     Published<&TForm::MDIChildCount>("MDIChildCount"),
     Published<&TForm::OnClose, &TForm::SetOnClose>("OnClose"),
     Published<&TForm::OnCloseQuery, &TForm::SetOnCloseQuery>("OnCloseQuery"),
     Published<&TForm::OnActivate, &TForm::SetOnActivate>("OnActivate"),
     Published<&TForm::OnDeactivate, &TForm::SetOnDeactivate>("OnDeactivate"),
     Published<&TForm::OnCreate, &TForm::SetOnCreate>("OnCreate"),
     Published<&TForm::OnDestroy, &TForm::SetOnDestroy>("OnDestroy"),
     Published<&TForm::OnShow, &TForm::SetOnShow>("OnShow"), Published<&TForm::OnHide, &TForm::SetOnHide>("OnHide")},
    {Factory<TForm, TComponent*>()})
VELMORA_DEFINE_CLASS(
    TApplication, TComponent,
    {Published<&TApplication::Active>("Active"), Published<&TApplication::ExeName>("ExeName"),
     Published<&TApplication::Handle, &TApplication::SetHandle>("Handle"),
     Published<&TApplication::UpdateFormatSettings, &TApplication::SetUpdateFormatSettings>("UpdateFormatSettings"),
     Published<&TApplication::Hint, &TApplication::SetHint>("Hint"),
     Published<&TApplication::MainForm>("MainForm"),
     Published<&TApplication::ShowHint, &TApplication::SetShowHint>("ShowHint"),
     Published<&TApplication::ShowMainForm, &TApplication::SetShowMainForm>("ShowMainForm"),
     Published<&TApplication::Terminated>("Terminated"),
     Published<&TApplication::Title, &TApplication::SetTitle>("Title"),
     Published<&TApplication::DialogHandle, &TApplication::SetDialogHandle>("DialogHandle"),
     Published<&TApplication::HelpFile, &TApplication::SetHelpFile>("HelpFile"),
     Published<&TApplication::HintColor, &TApplication::SetHintColor>("HintColor"),
     Published<&TApplication::HintPause, &TApplication::SetHintPause>("HintPause"),
     Published<&TApplication::HintShortPause, &TApplication::SetHintShortPause>("HintShortPause"),
     Published<&TApplication::HintHidePause, &TApplication::SetHintHidePause>("HintHidePause"),
     Published<&TApplication::OnActivate, &TApplication::SetOnActivate>("OnActivate"),
     Published<&TApplication::OnDeactivate, &TApplication::SetOnDeactivate>("OnDeactivate"),
     Published<&TApplication::OnIdle, &TApplication::SetOnIdle>("OnIdle"),
     Published<&TApplication::OnHint, &TApplication::SetOnHint>("OnHint"),
     Published<&TApplication::OnMinimize, &TApplication::SetOnMinimize>("OnMinimize"),
     Published<&TApplication::OnRestore, &TApplication::SetOnRestore>("OnRestore"),
     Published<&TApplication::OnHelp, &TApplication::SetOnHelp>("OnHelp")},
    {})

namespace {

// True only while the object is still registered as live and carries the serial taken before the
// risky call; a later object at the same address passes only if its serial matches too.
bool StillAlive(const TObject* object, std::uint64_t serial) {
  return TObject::IsLiveObject(object) && object->Serial() == serial;
}

// The form's window: the close box asks the form, which decides what closing does.
class FormWindow final : public QWidget {
 public:
  // Having no parent and Qt::Window makes this a top-level window; TForm::SetParent turns it into
  // a plain child widget when the form is embedded.
  FormWindow() : QWidget(nullptr, Qt::Window) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Ignoring the event first means Qt never closes the window on its own; whether the form
    // hides, minimizes, is freed or stays is left to Close and its handlers.
    event->ignore();
    if (auto* form = dynamic_cast<TForm*>(TControl::FromWidget(this))) {
      // While the guard is held, ProcessMessages called from a handler leaves deferred deletions
      // for later. Handler exceptions are reported instead of escaping Qt's event dispatch.
      DispatchGuard guard;
      try {
        form->Close();
      } catch (...) {
        ReportEventError(std::current_exception());
      }
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Scrolling controls

QScrollBar* TControlScrollBar::Bar() const {
  // Returns null when the control has no scroll area; each caller below checks for that.
  QScrollArea* area = control_->ScrollArea();
  if (area == nullptr) return nullptr;
  return kind_ == TScrollBarKind::sbHorizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
}

std::int32_t TControlScrollBar::ScrollPos() const {
  const QScrollBar* bar = Bar();
  return bar != nullptr ? bar->value() : 0;
}

void TControlScrollBar::SetPosition(std::int32_t position) {
  // The position is not stored, so without a bar it is dropped.
  if (QScrollBar* bar = Bar()) bar->setValue(position);
}

void TControlScrollBar::SetRange(std::int32_t range) {
  // Negative values clamp to 0, so SetRange(-5) stores 0. The control then resizes its contents,
  // where the range acts as a minimum contents size.
  range_ = std::max(range, 0);
  control_->UpdateScrollRange();
}

void TControlScrollBar::SetIncrement(std::int32_t increment) {
  // The increment is at least 1, so SetIncrement(0) stores 1; the value is kept even when no bar
  // exists yet.
  increment_ = std::max(increment, 1);
  if (QScrollBar* bar = Bar()) bar->setSingleStep(increment_);
}

void TControlScrollBar::SetTracking(bool tracking) {
  tracking_ = tracking;
  if (QScrollBar* bar = Bar()) bar->setTracking(tracking);
}

void TControlScrollBar::SetVisible(bool visible) {
  visible_ = visible;
  QScrollArea* area = control_->ScrollArea();
  if (area == nullptr) return;
  // Visible means the bar appears only when needed, not that it is always shown.
  const Qt::ScrollBarPolicy policy = visible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  if (kind_ == TScrollBarKind::sbHorizontal) {
    area->setHorizontalScrollBarPolicy(policy);
  } else {
    area->setVerticalScrollBarPolicy(policy);
  }
}

// Both bars keep a pointer back to this control, which they use to find its scroll area and to
// call UpdateScrollRange.
TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner),
      horz_(std::make_unique<TControlScrollBar>(this, TScrollBarKind::sbHorizontal)),
      vert_(std::make_unique<TControlScrollBar>(this, TScrollBarKind::sbVertical)) {}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool value) {
  auto_scroll_ = value;
  UpdateScrollRange();
}

void TScrollingWinControl::ScrollInView(TControl* control) {
  QScrollArea* area = ScrollArea();
  if (control == nullptr || area == nullptr || control->Widget() == nullptr || !ContainsControl(control)) return;
  area->ensureWidgetVisible(control->Widget());
}

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
  // The QScrollArea is the control's widget, and contents_ is the client widget that children go
  // on. With widgetResizable off, the area never resizes contents_, so UpdateScrollRange alone
  // decides how far it scrolls.
  area_ = new QScrollArea;
  contents_ = new QWidget;
  area_->setWidget(contents_);
  area_->setWidgetResizable(false);
  contents_->resize(0, 0);
  WatchWidget(contents_);
  SetWidget(area_);
  SetBounds(0, 0, 185, 41);
}

QWidget* TScrollBox::ClientWidget() const { return contents_; }

TRect TScrollBox::ClientRect() const {
  const QSize size = area_->viewport()->size();
  // For a 185x41 box with a 1-pixel frame, this gives 183x39.
  if (!area_->isVisible()) {
    // Before it shows, the viewport keeps its first size: the frame is all we know of.
    const int frame = area_->frameWidth() * 2;
    return {0, 0, std::max(Width() - frame, 0), std::max(Height() - frame, 0)};
  }
  return {0, 0, size.width(), size.height()};
}

void TScrollBox::SetBorderStyle(TBorderStyle style) {
  border_style_ = style;
  area_->setFrameShape(style == TBorderStyle::bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TScrollBox::UpdateScrollRange() {
  // Contents are never smaller than the client area. While AutoScroll is on, they grow to the
  // farthest right and bottom edges of visible children that are not alClient, and then to each
  // bar's Range. For example, a 200x100 client with a child at Left 150 and Width 120 gives a
  // right edge of 270, and a horizontal Range of 300 raises it to 300.
  int right = ClientWidth();
  int bottom = ClientHeight();
  if (AutoScroll()) {
    for (int i = 0; i < ControlCount(); ++i) {
      const TControl* c = Controls(i);
      if (!c->Visible() || c->Align() == TAlign::alClient) continue;
      right = std::max(right, c->Left() + c->Width());
      bottom = std::max(bottom, c->Top() + c->Height());
    }
  }
  right = std::max(right, HorzScrollBar()->Range());
  bottom = std::max(bottom, VertScrollBar()->Range());
  contents_->resize(right, bottom);
}

// ---------------------------------------------------------------------------------------
// Forms

TForm::TForm(TComponent* owner) : TScrollingWinControl(owner) {
  auto* window = new FormWindow;
  // client_, a child of the window, is where child controls go (ClientWidget); LayoutClient places
  // it below any menu bar.
  client_ = new gui::PaintedWidget<QWidget>(window);
  client_->setAutoFillBackground(false);
  WatchWidget(client_);
  InitColor(static_cast<TColor>(0x8000000F));  // clBtnFace
  // Forms start hidden, so SetVisible(true) or ShowModal is what first shows them and runs
  // PlaceOnShow.
  InitVisible(false);
  SetWidget(window);
  SetBounds(0, 0, 320, 240);
  window->setWindowTitle(QString());
}

TForm::~TForm() {
  // OnDestroy fires while the form is still whole. Quitting a running modal loop then lets
  // ShowModal see the form is gone and return mrCancel without touching it.
  FireEvent(on_destroy_, this);
  if (modal_loop_ != nullptr) modal_loop_->quit();
  if (menu_ != nullptr) {
    // The menu may outlive the form (or go with its components below): it shows nowhere now.
    menu_->RemoveFreeNotification(this);
    menu_->SetForm(nullptr);
    menu_ = nullptr;
  }
  if (Application()->MainForm() == this) Application()->SetMainForm(nullptr);
}

// An embedded form is showing only if its parents are; a top-level one goes by its own Visible.
bool TForm::Showing() const { return Parent() != nullptr ? TWinControl::Showing() : Visible(); }

void TForm::SetParent(TWinControl* parent) {
  QWidget* window = Widget();
  const bool was = Visible();
  if (parent != nullptr) {
    window->setWindowFlags(Qt::Widget);
  }
  TScrollingWinControl::SetParent(parent);
  if (parent == nullptr) {
    // Qt hides a widget when its parent changes, so after the window becomes top-level again, the
    // flags are reapplied and the earlier visibility is restored.
    window->setParent(nullptr);
    ApplyWindowFlags();
    window->setVisible(was);
  }
}

void TForm::ApplyWindowFlags() {
  QWidget* window = Widget();
  if (window == nullptr || Parent() != nullptr) return;
  Qt::WindowFlags flags = Qt::Window;
  switch (border_style_) {
    case TFormBorderStyle::bsNone: flags |= Qt::FramelessWindowHint; break;
    // Dialog and tool styles replace Qt::Window rather than adding to it.
    case TFormBorderStyle::bsDialog: flags = Qt::Dialog; break;
    case TFormBorderStyle::bsToolWindow: case TFormBorderStyle::bsSizeToolWin: flags = Qt::Tool; break;
    default: break;
  }
  if (border_style_ != TFormBorderStyle::bsNone) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (border_icons_.Contains(TBorderIcon::biSystemMenu)) {
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      // bsDialog and bsToolWindow never get minimize or maximize buttons. For example, bsDialog
      // with biSystemMenu and biMinimize gets a close button but no minimize button.
      const bool fixed = border_style_ == TFormBorderStyle::bsDialog || border_style_ == TFormBorderStyle::bsToolWindow;
      if (border_icons_.Contains(TBorderIcon::biMinimize) && !fixed) flags |= Qt::WindowMinimizeButtonHint;
      if (border_icons_.Contains(TBorderIcon::biMaximize) && !fixed) flags |= Qt::WindowMaximizeButtonHint;
      if (border_icons_.Contains(TBorderIcon::biHelp)) flags |= Qt::WindowContextHelpButtonHint;
    }
  }
  if (form_style_ == TFormStyle::fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  // Setting window flags hides a visible window in Qt, so the visibility is read first and the
  // window is shown again at the end.
  const bool visible = window->isVisible();
  window->setWindowFlags(flags);
  // bsSingle, bsDialog and bsToolWindow pin the size to the current Width and Height; every other
  // style frees it again.
  const bool fixedSize = border_style_ == TFormBorderStyle::bsSingle || border_style_ == TFormBorderStyle::bsDialog ||
                         border_style_ == TFormBorderStyle::bsToolWindow;
  if (fixedSize) {
    window->setFixedSize(Width(), Height());
  } else {
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (visible) window->show();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  border_style_ = style;
  ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  border_icons_ = icons;
  ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
  form_style_ = style;
  ApplyWindowFlags();
}

void TForm::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  QWidget* window = Widget();
  // A window pinned by setFixedSize (minimum equals maximum) would refuse the new size, so the pin
  // moves first; negative sizes clamp to 0.
  const bool fixed = window != nullptr && window->minimumSize() == window->maximumSize() && Parent() == nullptr;
  if (fixed) window->setFixedSize(std::max(width, 0), std::max(height, 0));
  TScrollingWinControl::SetBounds(left, top, width, height);
  LayoutClient();
}

void TForm::LayoutClient() {
  // The menu bar takes its hinted height at the top and the client fills the rest. A 320x240 form
  // with a 22-pixel menu bar gets a client at y 22, 320x218, the same split ClientRect reports.
  if (client_ == nullptr) return;
  int menuHeight = 0;
  if (menu_bar_ != nullptr) {
    menuHeight = menu_bar_->sizeHint().height();
    menu_bar_->setGeometry(0, 0, Width(), menuHeight);
  }
  client_->setGeometry(0, menuHeight, Width(), std::max(Height() - menuHeight, 0));
  ClientResized();
}

TRect TForm::ClientRect() const {
  const int menuHeight = menu_bar_ != nullptr ? menu_bar_->sizeHint().height() : 0;
  return {0, 0, Width(), std::max(Height() - menuHeight, 0)};
}

QWidget* TForm::ClientWidget() const { return client_; }

std::string TForm::GetText() const { return Widget() != nullptr ? gui::S(Widget()->windowTitle()) : text_; }

void TForm::TextChanged() {
  if (Widget() != nullptr) Widget()->setWindowTitle(gui::Q(text_));
}

void TForm::PlaceOnShow() {
  QWidget* window = Widget();
  // Runs once per form and never for embedded ones. shown_once_ is set before the switch, so even
  // a position that places nothing counts as the first show, and later shows leave the window
  // where it is.
  if (shown_once_ || Parent() != nullptr) return;
  shown_once_ = true;
  QRect area;
  switch (position_) {
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
      if (const QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
      break;
    case TPosition::poMainFormCenter:
    case TPosition::poOwnerFormCenter: {
      // Centres over the main or owner form only if that is another, visible form; otherwise it
      // uses the primary screen.
      const TForm* over = position_ == TPosition::poMainFormCenter ? Application()->MainForm()
                                                                    : dynamic_cast<const TForm*>(Owner());
      if (over != nullptr && over != this && over->Visible()) {
        area = over->Widget()->geometry();
      } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
      }
      break;
    }
    default:
      return;
  }
  if (area.isEmpty()) return;
  // A 320x240 form on a 1920x1040 area at 0,0 goes to 800,400.
  SetBounds(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2, Width(), Height());
  window->move(Left(), Top());
}

void TForm::SetVisible(bool visible) {
  if (Parent() != nullptr) {
    TScrollingWinControl::SetVisible(visible);
    return;
  }
  if (visible == Visible() && Widget()->isVisible() == visible) return;
  const std::uint64_t serial = Serial();
  if (visible) {
    PlaceOnShow();
    TScrollingWinControl::SetVisible(true);
    QWidget* window = Widget();
    // A state stored by SetWindowState while the form was hidden takes effect here.
    switch (window_state_) {
      case TWindowState::wsMaximized: window->showMaximized(); break;
      case TWindowState::wsMinimized: window->showMinimized(); break;
      default: window->show(); break;
    }
    // The offscreen platform has no window stacking (and says so for each call).
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
      window->raise();
      window->activateWindow();
    }
    // OnShow fires after the window is up. If an OnShow handler sets ModalResult, ShowModal skips
    // waiting and goes straight to CloseModal.
    FireEvent(on_show_, this);
  } else {
    // OnHide runs before the window hides and may free the form, hence the serial check.
    FireEvent(on_hide_, this);
    if (!StillAlive(this, serial)) return;
    TScrollingWinControl::SetVisible(false);
  }
}

TWindowState TForm::WindowState() const {
  const QWidget* window = Widget();
  if (window != nullptr && window->isVisible()) {
    if (window->isMinimized()) return TWindowState::wsMinimized;
    if (window->isMaximized()) return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
  }
  return window_state_;
}

void TForm::SetWindowState(TWindowState state) {
  window_state_ = state;
  QWidget* window = Widget();
  // A hidden form only keeps the state for its next show.
  if (window == nullptr || !window->isVisible()) return;
  switch (state) {
    case TWindowState::wsMaximized: window->showMaximized(); break;
    case TWindowState::wsMinimized: window->showMinimized(); break;
    default: window->showNormal(); break;
  }
}

bool TForm::Active() const { return Widget() != nullptr && Widget()->isActiveWindow(); }

void TForm::DoCreate() { FireEvent(on_create_, this); }

TModalResult TForm::ShowModal() {
  // A visible form, or one already in a modal run, cannot start another; ModalRefused also blocks
  // the run.
  if (Visible() || modal_loop_ != nullptr) throw EInvalidOperation(std::string(kVisibleModalText));
  if (ModalRefused()) throw EInvalidOperation(kNoDisplayModalText);
  const std::uint64_t serial = Serial();
  QWidget* window = Widget();
  window->setWindowModality(Qt::ApplicationModal);
  modal_result_ = mrNone;
  QEventLoop loop;
  modal_loop_ = &loop;
  // Registering the loop lets Application()->Terminate quit it.
  Application()->EnterModal(&loop);
  SetVisible(true);
  // exec returns when SetModalResult quits with a result, or when the destructor or Terminate
  // quits the loop. If CloseModal refuses, the result is cleared and the loop waits again.
  while (StillAlive(this, serial) && !Application()->Terminated()) {
    if (modal_result_ == mrNone) loop.exec();
    if (!StillAlive(this, serial) || Application()->Terminated()) break;
    if (modal_result_ != mrNone && CloseModal()) break;
  }
  Application()->LeaveModal(&loop);
  // If the form was freed during the run, its members can no longer be touched.
  if (!StillAlive(this, serial)) return mrCancel;
  modal_loop_ = nullptr;
  window->setWindowModality(Qt::NonModal);
  if (Visible()) SetVisible(false);
  // A run that ends without a result, as on Terminate, reports mrCancel.
  if (modal_result_ == mrNone) modal_result_ = mrCancel;
  return modal_result_;
}

// Returns true when the modal run should end. A refused CloseQuery clears the result and keeps the
// form open, unless it freed the form. OnClose starts at caHide: caNone keeps the form, caFree
// releases it, and any other action ends the run, after which ShowModal hides the form.
bool TForm::CloseModal() {
  const std::uint64_t serial = Serial();
  if (!CloseQuery()) {
    if (StillAlive(this, serial)) modal_result_ = mrNone;
    return !StillAlive(this, serial);
  }
  TCloseAction action = TCloseAction::caHide;
  FireEvent(on_close_, this, action);
  if (!StillAlive(this, serial)) return true;
  if (action == TCloseAction::caNone) {
    modal_result_ = mrNone;
    return false;
  }
  if (action == TCloseAction::caFree) Release();
  return true;
}

void TForm::SetModalResult(TModalResult result) {
  modal_result_ = result;
  // mrNone never wakes the loop, so setting it does not end a modal run.
  if (modal_loop_ != nullptr && result != mrNone) modal_loop_->quit();
}

bool TForm::CloseQuery() {
  bool canClose = true;
  FireEvent(on_close_query_, this, canClose);
  return canClose;
}

void TForm::Close() {
  if (modal_loop_ != nullptr) {
    // The modal run ends, and asks OnCloseQuery and OnClose itself.
    SetModalResult(mrCancel);
    return;
  }
  // closing_ makes a Close that arrives while OnCloseQuery runs return at once. If the query freed
  // the form, nothing is reset.
  if (closing_) return;
  const std::uint64_t serial = Serial();
  closing_ = true;
  const bool may = CloseQuery();
  if (!StillAlive(this, serial)) return;
  closing_ = false;
  if (!may) return;
  TCloseAction action = TCloseAction::caHide;
  FireEvent(on_close_, this, action);
  if (!StillAlive(this, serial)) return;
  DoClose(action);
}

void TForm::DoClose(TCloseAction& action) {
  switch (action) {
    case TCloseAction::caHide: SetVisible(false); break;
    case TCloseAction::caMinimize: SetWindowState(TWindowState::wsMinimized); break;
    case TCloseAction::caFree: Release(); break;
    case TCloseAction::caNone: break;
  }
}

void TForm::Release() {
  // A running modal run ends first and the form is hidden. The delete is then queued, so the
  // handler that called Release can finish with the form; the serial check skips it if the form is
  // already gone.
  if (modal_loop_ != nullptr) SetModalResult(mrCancel);
  if (Visible()) SetVisible(false);
  const std::uint64_t serial = Serial();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, serial] {
        if (StillAlive(this, serial)) delete this;
      },
      Qt::QueuedConnection);
}

// Throws EListError for any index.
TForm* TForm::MDIChildren(std::int32_t index) const { throw EListError(ListIndexErrorText(index)); }

void TForm::SetMenu(TMainMenu* menu) {
  // Setting the same menu again does nothing. Otherwise the old menu forgets this form, and the
  // new one is told about it and registered for free notification.
  if (menu == menu_) return;
  if (menu_ != nullptr) {
    menu_->RemoveFreeNotification(this);
    menu_->SetForm(nullptr);
  }
  menu_ = menu;
  if (menu_ != nullptr) {
    menu_->FreeNotification(this);
    menu_->SetForm(this);
  }
  MenuChanged();
}

void TForm::MenuChanged() {
  if (menu_ == nullptr) {
    delete menu_bar_;
    menu_bar_ = nullptr;
  } else {
    if (menu_bar_ == nullptr) {
      menu_bar_ = new QMenuBar(Widget());
      // A non-native bar stays a widget inside the window, whose height LayoutClient and
      // ClientRect subtract.
      menu_bar_->setNativeMenuBar(false);
      menu_bar_->show();
    }
    menu_->FillMenuBar(menu_bar_);
  }
  LayoutClient();
}

TWinControl* TForm::ActiveControl() const {
  const QWidget* focus = Widget() != nullptr ? Widget()->focusWidget() : nullptr;
  // Walks up from the focused widget to the first one whose control is a TWinControl other than
  // the form itself.
  for (; focus != nullptr; focus = focus->parentWidget()) {
    if (auto* control = dynamic_cast<TWinControl*>(TControl::FromWidget(focus)); control != nullptr && control != this) {
      return control;
    }
  }
  return nullptr;
}

void TForm::SetActiveControl(TWinControl* control) {
  if (control == nullptr) return;
  // Only controls on this form may be made active; any other control throws.
  if (GetParentForm(control) != this) throw EInvalidOperation("Invalid ActiveControl");
  if (Visible()) {
    control->SetFocus();
  } else if (control->Widget() != nullptr) {
    control->Widget()->setFocus(Qt::OtherFocusReason);
  }
}

void TForm::FocusControl(TWinControl* control) {
  if (control != nullptr && control->CanFocus()) control->SetFocus();
}

void TForm::DefocusControl(TWinControl* control, bool) {
  if (control != nullptr && control->Widget() != nullptr) control->Widget()->clearFocus();
}

bool TForm::SetFocusedControl(TWinControl* control) {
  if (control == nullptr || GetParentForm(control) != this || !control->CanFocus()) return false;
  control->SetFocus();
  return true;
}

bool TForm::DialogKey(std::uint16_t key, TControl* from) {
  if (key != VK_ESCAPE && key != VK_RETURN) return false;
  // Buttons and memos keep Return for themselves, so the default button is not pressed for them;
  // Escape always goes on to the search.
  if (key == VK_RETURN && (dynamic_cast<TButtonControl*>(from) != nullptr || dynamic_cast<TCustomMemo*>(from) != nullptr)) {
    return false;
  }
  // The button of the wanted kind, anywhere on the form.
  std::vector<TWinControl*> todo{this};
  // Controls of one parent are checked in index order, and containers found are searched
  // afterwards, the last pushed first. The first showing, enabled button with Cancel set (Escape)
  // or Default set (Return) gets clicked.
  while (!todo.empty()) {
    TWinControl* parent = todo.back();
    todo.pop_back();
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      if (auto* button = dynamic_cast<TButton*>(c)) {
        const bool wanted = key == VK_ESCAPE ? button->Cancel() : button->Default();
        if (wanted && button->Showing() && button->Enabled()) {
          button->Click();
          return true;
        }
      }
      if (auto* win = dynamic_cast<TWinControl*>(c)) todo.push_back(win);
    }
  }
  return false;
}

bool TForm::WidgetEvent(QWidget* widget, QEvent* event) {
  // Only events of the form's own top-level window are taken here. The handled cases return false
  // without calling the base class.
  if (widget == Widget() && Parent() == nullptr) {
    switch (event->type()) {
      case QEvent::Resize: {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        // A resize is stored only when the size differs, and the client is then laid out again.
        if (size.width() != Width() || size.height() != Height()) {
          StoreBounds(Left(), Top(), size.width(), size.height());
          LayoutClient();
        }
        return false;
      }
      case QEvent::Move: {
        const QPoint pos = Widget()->pos();
        StoreBounds(pos.x(), pos.y(), Width(), Height());
        return false;
      }
      case QEvent::WindowActivate:
        FireEvent(on_activate_, this);
        return false;
      case QEvent::WindowDeactivate:
        FireEvent(on_deactivate_, this);
        return false;
      default:
        break;
    }
  }
  return TScrollingWinControl::WidgetEvent(widget, event);
}

// ---------------------------------------------------------------------------------------
// Application

TApplication::TApplication() = default;

TApplication* Application() {
  // Lives for the whole process: forms may refer to it until the very end.
  static auto* application = new TApplication;
  return application;
}

void TApplication::ProcessMessages() {
  if (QCoreApplication::instance() == nullptr) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Widgets whose controls were freed inside their own events go now, unless an event is
  // still being handled further up.
  if (!DispatchGuard::Active()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::HandleMessage() {
  EnsureGuiApplication();
  // Blocks until at least one event arrives, then fires OnIdle; the Done flag the handler sets is
  // not read.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (!DispatchGuard::Active()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  bool done = true;
  FireEvent(on_idle_, this, done);
}

void TApplication::Run() {
  EnsureGuiApplication();
  // Only visible top-level windows that belong to a TForm count.
  const auto anyShowing = [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && dynamic_cast<TForm*>(TControl::FromWidget(window)) != nullptr) return true;
    }
    return false;
  };
  // Refuses only when something would show; with no form showing, Run returns at once.
  if (anyShowing() && ModalRefused()) throw EInvalidOperation(kNoDisplayModalText);
  while (!terminated_ && anyShowing()) HandleMessage();
}

void TApplication::Terminate() {
  terminated_ = true;
  // Each nested ShowModal then wakes, sees Terminated and ends its run.
  for (QEventLoop* loop : modal_loops_) loop->quit();
}

void TApplication::EnterModal(QEventLoop* loop) { modal_loops_.push_back(loop); }
void TApplication::LeaveModal(QEventLoop* loop) { std::erase(modal_loops_, loop); }

std::int32_t TApplication::MessageBox(const std::string& text, const std::string& caption, std::int32_t flags) {
  EnsureGuiApplication();
  if (ModalRefused()) throw EInvalidOperation(kNoDisplayModalText);
  QMessageBox box;
  box.setObjectName(QStringLiteral("ApplicationMessageBox"));
  box.setWindowTitle(gui::Q(caption.empty() ? title_ : caption));
  box.setText(gui::Q(text));
  // The flags pack the icon in bits 4-7, the buttons in bits 0-3 and the default button index in
  // bits 8-11. For example, 0x124 gives a question icon and Yes and No buttons, with No as the
  // default.
  switch (flags & 0xF0) {
    case 0x10: box.setIcon(QMessageBox::Critical); break;
    case 0x20: box.setIcon(QMessageBox::Question); break;
    case 0x30: box.setIcon(QMessageBox::Warning); break;
    case 0x40: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    std::int32_t result;
  };
  std::vector<Choice> choices;
  switch (flags & 0x0F) {
    case 1: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case 2: choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}}; break;
    case 3: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case 4: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case 5: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& choice : choices) buttons |= choice.button;
  box.setStandardButtons(buttons);
  const int index = (flags >> 8) & 0x0F;  // MB_DEFBUTTON2 is $100
  // An index past the buttons leaves Qt's own default choice.
  if (index < static_cast<int>(choices.size())) box.setDefaultButton(choices[static_cast<std::size_t>(index)].button);
  const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const Choice& choice : choices) {
    if (choice.button == chosen) return choice.result;
  }
  // A box closed without one of its buttons answers IDOK for button code 0 and IDCANCEL for any
  // other code.
  return (flags & 0x0F) == 0 ? IDOK : IDCANCEL;
}

void TApplication::BringToFront() {
  // Acts on every visible top-level widget, whether or not it is a form.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->raise();
  }
}

void TApplication::Minimize() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->showMinimized();
  }
  FireEvent(on_minimize_, this);
}

void TApplication::Restore() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Only minimized windows are restored; OnRestore fires either way.
    if (window->isMinimized()) window->showNormal();
  }
  FireEvent(on_restore_, this);
}

bool TApplication::HelpCommand(std::int32_t command, std::int32_t data) {
  // The answer is false when there is no OnHelp handler or when it throws. The handler's callHelp
  // value is not read, and the command is cut to 16 bits.
  bool callHelp = true;
  if (on_help_) {
    try {
      return on_help_(static_cast<std::uint16_t>(command), data, callHelp);
    } catch (...) {
      ReportEventError(std::current_exception());
    }
  }
  return false;
}

bool TApplication::HelpContext(std::int32_t context) { return HelpCommand(1, context); }
// The jump name is not passed on; each call sends command 0x0101 with data 0.
bool TApplication::HelpJump(const std::string&) { return HelpCommand(0x0101, 0); }

bool TApplication::Active() const {
  return QCoreApplication::instance() != nullptr && QApplication::activeWindow() != nullptr;
}

std::string TApplication::ExeName() const {
  std::error_code failed;
  // Reads the Linux /proc/self/exe link; any failure gives an empty name.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string() : exe.string();
}

void TApplication::SetTitle(std::string title) {
  title_ = std::move(title);
  // The title is always kept, but it reaches Qt's display name only once the application object
  // exists.
  if (QCoreApplication::instance() != nullptr) QGuiApplication::setApplicationDisplayName(gui::Q(title_));
}

void TApplication::SetHint(std::string hint) {
  // OnHint fires only when the hint actually changes.
  if (hint == hint_) return;
  hint_ = std::move(hint);
  FireEvent(on_hint_, this);
}

}  // namespace velmora::toolkit
