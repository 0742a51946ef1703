// The Qt application under the GUI class layer. Programs make their own QApplication;
// code that builds windows without one (a test, a script host in a plain program) gets one
// made here on first need, on the offscreen platform when there is no display.
#pragma once

namespace velmora::toolkit {

// Chooses the offscreen platform when neither DISPLAY nor WAYLAND_DISPLAY is set (and no
// platform was asked for), and gives Qt a private runtime folder when none is set. Returns
// whether it fell back to offscreen for want of a display.
bool PrepareQtEnvironment();

// Makes the process's QApplication when there is none yet; it lives until the process ends.
void EnsureGuiApplication();

// Whether modal waits are refused: set by programs that fell back to offscreen for want of
// a display, where nobody could ever answer a modal window.
bool ModalRefused();
void SetModalRefused(bool refused);
inline constexpr const char* kNoDisplayModalText = "No display: a modal window cannot be shown";

// While Qt delivers an event to a control's widget, the widget must not be deleted under
// it: a control freed then gives its widget to Qt to delete once the delivery is over.
class DispatchGuard {
 public:
  DispatchGuard();
  ~DispatchGuard();
  DispatchGuard(const DispatchGuard&) = delete;
  DispatchGuard& operator=(const DispatchGuard&) = delete;
  static bool Active();
};

}  // namespace velmora::toolkit
