// What the library needs from the program that hosts it, set by the host once at start-up.
// The library itself has no GUI and no debug buffer; it calls through these hooks, which do
// nothing until the host sets them.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace velmora::library {

class Dialogs;      // library/shell.h
class SoundOutput;  // library/shell.h

struct HostServices {
  // Lets the GUI handle pending events; long tree operations call it after each entry so
  // windows stay responsive.
  std::function<void()> processMessages;
  // Appends a time-stamped line to the process's debug text (the script function debugLog).
  std::function<void(const std::string& line)> debugLog;
  // The dialogs and the sound output of the shell family; the GUI library supplies Qt ones
  // (library/gui/qt_dialogs.h, library/gui/qt_sound.h). Without them dialogs raise a
  // run-time error and sounds are silent.
  std::shared_ptr<Dialogs> dialogs = nullptr;
  std::shared_ptr<SoundOutput> sound = nullptr;
};

void SetHostServices(HostServices services);
const HostServices& Host();

// Convenience calls that do nothing while the hook is unset.
void ProcessMessages();
void DebugLog(const std::string& line);

}  // namespace velmora::library
