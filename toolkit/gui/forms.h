// Forms and the application: TScrollingWinControl and TScrollBox (controls whose contents
// scroll), TForm (a window: showing, modal runs with their results, closing with
// OnCloseQuery and OnClose and the close actions, border styles, positions, window
// states, its main menu), and TApplication (the process's application object).
//
// Showing a form modally runs its own event loop until ModalResult is set (a button with
// a ModalResult, Close, or the script), and is refused with EInvalidOperation when the form
// is already visible, or when the program runs without a display (ModalRefused).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/gui/controls.h"

class QEventLoop;
class QMenuBar;
class QScrollArea;
class QScrollBar;

namespace velmora::toolkit {

enum class TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum class TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
enum class TFormStyle : std::uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class TPosition : std::uint8_t {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
  poOwnerFormCenter,
};
enum class TPrintScale : std::uint8_t { poNone, poProportional, poPrintToFit };
enum class TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
enum class TBorderIcon : std::uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
using THelpEvent = std::function<bool(std::uint16_t command, std::int32_t data, bool& callHelp)>;

inline constexpr std::string_view kVisibleModalText = "Cannot make a visible window modal";

class TMainMenu;
class TMenuItem;
class TScrollingWinControl;

// One scroll bar of a scrolling control.
class TControlScrollBar : public TPersistent {
  VELMORA_CLASS(TControlScrollBar)

 public:
  TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind) : control_(control), kind_(kind) {}
  TScrollBarKind Kind() const { return kind_; }
  std::int32_t ScrollPos() const;
  std::int32_t Position() const { return ScrollPos(); }
  void SetPosition(std::int32_t position);
  std::int32_t Range() const { return range_; }
  void SetRange(std::int32_t range);
  std::int32_t Increment() const { return increment_; }
  void SetIncrement(std::int32_t increment);
  std::int32_t Margin() const { return margin_; }
  void SetMargin(std::int32_t margin) { margin_ = margin; }
  bool Tracking() const { return tracking_; }
  void SetTracking(bool tracking);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

 private:
  QScrollBar* Bar() const;

  TScrollingWinControl* control_;
  TScrollBarKind kind_;
  std::int32_t range_ = 0;
  std::int32_t increment_ = 8;
  std::int32_t margin_ = 0;
  bool tracking_ = false;
  bool visible_ = true;
};

class TScrollingWinControl : public TWinControl {
  VELMORA_CLASS(TScrollingWinControl)

 public:
  ~TScrollingWinControl() override;
  TControlScrollBar* HorzScrollBar() const { return horz_.get(); }
  TControlScrollBar* VertScrollBar() const { return vert_.get(); }
  bool AutoScroll() const { return auto_scroll_; }
  void SetAutoScroll(bool value);
  // Scrolls so that the control (one of this one's children or further down) is in view.
  void ScrollInView(TControl* control);
  // The scroll area, when this control scrolls (a scroll box), or nullptr.
  virtual QScrollArea* ScrollArea() const { return nullptr; }
  // Children moved: the scrolled area follows them.
  virtual void UpdateScrollRange() {}

 protected:
  explicit TScrollingWinControl(TComponent* owner);

 private:
  std::unique_ptr<TControlScrollBar> horz_;
  std::unique_ptr<TControlScrollBar> vert_;
  bool auto_scroll_ = true;
};

class TScrollBox : public TScrollingWinControl {
  VELMORA_CLASS(TScrollBox)

 public:
  explicit TScrollBox(TComponent* owner);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  QWidget* ClientWidget() const override;
  TRect ClientRect() const override;
  QScrollArea* ScrollArea() const override { return area_; }
  void UpdateScrollRange() override;

 private:
  QScrollArea* area_;
  QWidget* contents_;
  TBorderStyle border_style_ = TBorderStyle::bsSingle;
};

class TForm : public TScrollingWinControl {
  VELMORA_CLASS(TForm)

 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // ---- Showing and closing
  void SetVisible(bool visible) override;
  bool Showing() const override;
  bool IsWindow() const override { return Parent() == nullptr; }
  void SetParent(TWinControl* parent) override;
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  // Shows the form and waits until ModalResult is set; returns it. The form is hidden
  // again afterwards.
  TModalResult ShowModal();
  // Closes as the close box does: OnCloseQuery, then OnClose and its action (caHide by
  // default). A modal form ends its modal run with mrCancel.
  void Close();
  // Asks OnCloseQuery whether the form may close.
  bool CloseQuery();
  // Frees the form once the events being handled are done.
  virtual void Release();
  bool InModalLoop() const { return modal_loop_ != nullptr; }
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult result);
  // Fires OnCreate (the form has no stored description to load it from).
  void DoCreate();
  bool Active() const;

  // ---- Window
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const { return border_icons_; }
  void SetBorderIcons(TBorderIcons icons);
  TFormStyle FormStyle() const { return form_style_; }
  void SetFormStyle(TFormStyle style);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool value) { key_preview_ = value; }
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);
  // The menu changed its items: the menu bar shows them anew.
  void MenuChanged();
  TWinControl* ActiveControl() const;
  void SetActiveControl(TWinControl* control);
  // Focus bookkeeping of the classic form: focus the control; forget it when it goes.
  void FocusControl(TWinControl* control);
  void DefocusControl(TWinControl* control, bool removing);
  bool SetFocusedControl(TWinControl* control);
  TRect ClientRect() const override;
  QWidget* ClientWidget() const override;
  QWidget* CoordinateWidget() const override { return ClientWidget(); }
  // Escape clicks the Cancel button, Enter the Default one; true when a button took it.
  bool DialogKey(std::uint16_t key, TControl* from);

  // ---- Kept for scripts written for another platform
  std::int32_t PixelsPerInch() const { return pixels_per_inch_; }
  void SetPixelsPerInch(std::int32_t ppi) { pixels_per_inch_ = ppi; }
  TPrintScale PrintScale() const { return print_scale_; }
  void SetPrintScale(TPrintScale scale) { print_scale_ = scale; }
  bool Scaled() const { return scaled_; }
  void SetScaled(bool scaled) { scaled_ = scaled; }
  bool DropTarget() const { return drop_target_; }
  void SetDropTarget(bool value) { drop_target_ = value; }
  TMenuItem* ObjectMenuItem() const { return object_menu_item_; }
  void SetObjectMenuItem(TMenuItem* item) { object_menu_item_ = item; }
  TMenuItem* WindowMenu() const { return window_menu_; }
  void SetWindowMenu(TMenuItem* item) { window_menu_ = item; }
  TWinControl* ActiveOleControl() const { return nullptr; }
  void SetActiveOleControl(TWinControl*) {}
  std::int32_t ClientHandle() const { return 0; }
  TForm* ActiveMDIChild() const { return nullptr; }
  std::int32_t MDIChildCount() const { return 0; }
  TForm* MDIChildren(std::int32_t index) const;
  void ArrangeIcons() {}
  void Cascade() {}
  void Tile() {}
  void Next() {}
  void Previous() {}
  void Print() {}
  void SendCancelMode(TControl*) {}

  // ---- Events
  const TCloseEvent& OnClose() const { return on_close_; }
  void SetOnClose(TCloseEvent handler) { on_close_ = std::move(handler); }
  const TCloseQueryEvent& OnCloseQuery() const { return on_close_query_; }
  void SetOnCloseQuery(TCloseQueryEvent handler) { on_close_query_ = std::move(handler); }
  const TNotifyEvent& OnActivate() const { return on_activate_; }
  void SetOnActivate(TNotifyEvent handler) { on_activate_ = std::move(handler); }
  const TNotifyEvent& OnDeactivate() const { return on_deactivate_; }
  void SetOnDeactivate(TNotifyEvent handler) { on_deactivate_ = std::move(handler); }
  const TNotifyEvent& OnCreate() const { return on_create_; }
  void SetOnCreate(TNotifyEvent handler) { on_create_ = std::move(handler); }
  const TNotifyEvent& OnDestroy() const { return on_destroy_; }
  void SetOnDestroy(TNotifyEvent handler) { on_destroy_ = std::move(handler); }
  const TNotifyEvent& OnShow() const { return on_show_; }
  void SetOnShow(TNotifyEvent handler) { on_show_ = std::move(handler); }
  const TNotifyEvent& OnHide() const { return on_hide_; }
  void SetOnHide(TNotifyEvent handler) { on_hide_ = std::move(handler); }

  bool WidgetEvent(QWidget* widget, QEvent* event) override;

 protected:
  void TextChanged() override;
  std::string GetText() const override;
  // What closing does after OnClose chose the action.
  void DoClose(TCloseAction& action);

 private:
  void ApplyWindowFlags();
  void LayoutClient();
  void PlaceOnShow();
  // After a modal run's result is set: OnCloseQuery and OnClose may keep the form open.
  bool CloseModal();

  QWidget* client_;
  QMenuBar* menu_bar_ = nullptr;
  TMainMenu* menu_ = nullptr;
  QEventLoop* modal_loop_ = nullptr;
  TModalResult modal_result_ = mrNone;
  TFormBorderStyle border_style_ = TFormBorderStyle::bsSizeable;
  TBorderIcons border_icons_{TBorderIcon::biSystemMenu, TBorderIcon::biMinimize, TBorderIcon::biMaximize};
  TFormStyle form_style_ = TFormStyle::fsNormal;
  TPosition position_ = TPosition::poDesigned;
  TWindowState window_state_ = TWindowState::wsNormal;
  bool key_preview_ = false;
  bool shown_once_ = false;
  bool closing_ = false;
  std::int32_t pixels_per_inch_ = 96;
  TPrintScale print_scale_ = TPrintScale::poProportional;
  bool scaled_ = true;
  bool drop_target_ = false;
  TMenuItem* object_menu_item_ = nullptr;
  TMenuItem* window_menu_ = nullptr;
  TCloseEvent on_close_;
  TCloseQueryEvent on_close_query_;
  TNotifyEvent on_activate_, on_deactivate_, on_create_, on_destroy_, on_show_, on_hide_;
};

class TApplication : public TComponent {
  VELMORA_CLASS(TApplication)

 public:
  TApplication();

  // Handles the events waiting now, without waiting for more.
  void ProcessMessages();
  // Waits for events and handles them, then OnIdle.
  void HandleMessage();
  // Runs until Terminate, or until no form is showing any more.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // A message box with the classic MB_ flags (buttons in the low nibble, icon in the
  // next); returns IDOK, IDCANCEL ... of the button chosen.
  std::int32_t MessageBox(const std::string& text, const std::string& caption, std::int32_t flags);
  void BringToFront();
  void Minimize();
  void Restore();
  void Initialize() {}
  void CreateHandle() {}
  void CancelHint() {}
  void HideHint() {}
  void NormalizeTopMosts() {}
  void RestoreTopMosts() {}
  void ControlDestroyed(TControl*) {}
  void HandleException(TObject*) {}
  bool HelpCommand(std::int32_t command, std::int32_t data);
  bool HelpContext(std::int32_t context);
  bool HelpJump(const std::string& jumpId);

  bool Active() const;
  std::string ExeName() const;
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool show) { show_hint_ = show; }
  bool ShowMainForm() const { return show_main_form_; }
  void SetShowMainForm(bool show) { show_main_form_ = show; }
  TForm* MainForm() const { return main_form_; }
  void SetMainForm(TForm* form) { main_form_ = form; }
  std::int32_t Handle() const { return 0; }
  void SetHandle(std::int32_t) {}
  std::int32_t DialogHandle() const { return 0; }
  void SetDialogHandle(std::int32_t) {}
  bool UpdateFormatSettings() const { return update_format_settings_; }
  void SetUpdateFormatSettings(bool value) { update_format_settings_ = value; }
  const std::string& HelpFile() const { return help_file_; }
  void SetHelpFile(std::string file) { help_file_ = std::move(file); }
  TColor HintColor() const { return hint_color_; }
  void SetHintColor(TColor color) { hint_color_ = color; }
  std::int32_t HintPause() const { return hint_pause_; }
  void SetHintPause(std::int32_t pause) { hint_pause_ = pause; }
  std::int32_t HintShortPause() const { return hint_short_pause_; }
  void SetHintShortPause(std::int32_t pause) { hint_short_pause_ = pause; }
  std::int32_t HintHidePause() const { return hint_hide_pause_; }
  void SetHintHidePause(std::int32_t pause) { hint_hide_pause_ = pause; }

  const TNotifyEvent& OnActivate() const { return on_activate_; }
  void SetOnActivate(TNotifyEvent handler) { on_activate_ = std::move(handler); }
  const TNotifyEvent& OnDeactivate() const { return on_deactivate_; }
  void SetOnDeactivate(TNotifyEvent handler) { on_deactivate_ = std::move(handler); }
  const TIdleEvent& OnIdle() const { return on_idle_; }
  void SetOnIdle(TIdleEvent handler) { on_idle_ = std::move(handler); }
  const TNotifyEvent& OnHint() const { return on_hint_; }
  void SetOnHint(TNotifyEvent handler) { on_hint_ = std::move(handler); }
  const TNotifyEvent& OnMinimize() const { return on_minimize_; }
  void SetOnMinimize(TNotifyEvent handler) { on_minimize_ = std::move(handler); }
  const TNotifyEvent& OnRestore() const { return on_restore_; }
  void SetOnRestore(TNotifyEvent handler) { on_restore_ = std::move(handler); }
  const THelpEvent& OnHelp() const { return on_help_; }
  void SetOnHelp(THelpEvent handler) { on_help_ = std::move(handler); }

  // Modal runs in progress end when the application terminates.
  void EnterModal(QEventLoop* loop);
  void LeaveModal(QEventLoop* loop);

 private:
  bool terminated_ = false;
  std::string title_;
  std::string hint_;
  std::string help_file_;
  bool show_hint_ = true;
  bool show_main_form_ = true;
  bool update_format_settings_ = true;
  TForm* main_form_ = nullptr;
  TColor hint_color_ = static_cast<TColor>(0x80000018);  // clInfoBk
  std::int32_t hint_pause_ = 500, hint_short_pause_ = 50, hint_hide_pause_ = 2500;
  std::vector<QEventLoop*> modal_loops_;
  TNotifyEvent on_activate_, on_deactivate_, on_hint_, on_minimize_, on_restore_;
  TIdleEvent on_idle_;
  THelpEvent on_help_;
};

// The process's application object.
TApplication* Application();

// Message box results.
inline constexpr std::int32_t IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

}  // namespace velmora::toolkit
