// The GUI side of a program that runs scripts (velrun, velmora, velpad): the application
// object, and the dialogs, sound and event pumping the library calls through.
//
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the application runs on Qt's
// offscreen platform; a dialog then raises a run-time error of its call instead of waiting
// for ever for a user who cannot see it.
#pragma once

#include <memory>

class QApplication;

namespace velmora::host {

// Gives the library its dialogs, sound, event pumping and debug log on the running
// application, and takes them back, with every script picture, before it goes (velpad
// makes one once its own application exists). Headless: every dialog is a run-time error.
class TScriptServices {
 public:
  explicit TScriptServices(bool headless);
  ~TScriptServices();
  TScriptServices(const TScriptServices&) = delete;
  TScriptServices& operator=(const TScriptServices&) = delete;
};

class TScriptApplication {
 public:
  // Makes the application object; quiet: Qt's own warnings are not shown. Qt sees no
  // command-line arguments but the program's name, so it takes none of the script's.
  explicit TScriptApplication(const char* programName);
  ~TScriptApplication();
  TScriptApplication(const TScriptApplication&) = delete;
  TScriptApplication& operator=(const TScriptApplication&) = delete;

  // No display: dialogs refuse.
  bool Headless() const { return headless_; }

 private:
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> app_;
  bool headless_ = false;
  std::unique_ptr<TScriptServices> services_;
};

}  // namespace velmora::host
