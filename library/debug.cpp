/*
 * Collects script debug output in one process-wide text, passing each new line to the listener if
 * set; debugLog prefixes the current date and time, and debugSave writes the text with CR LF
 * breaks.
 */
#include "library/debug.h"

#include "library/datetime.h"
#include "toolkit/core/stringlist.h"

namespace velmora::library {
namespace {

// Scripts run on one thread (the GUI thread), so the buffer needs no lock.
struct DebugBuffer {
  std::string text;
  DebugListener listener;
};

DebugBuffer& Buffer() {
  static DebugBuffer buffer;
  return buffer;
}

void AppendLine(const std::string& line) {
  DebugBuffer& buffer = Buffer();
  // The line feed goes before each line: after "a" and "b" the text is "\na\nb".
  buffer.text.push_back('\n');
  buffer.text += line;
  if (buffer.listener) buffer.listener(line);
}

}  // namespace

const std::string& DebugText() { return Buffer().text; }

void ClearDebugText() { Buffer().text.clear(); }

void SetDebugListener(DebugListener listener) { Buffer().listener = std::move(listener); }

void debugWrite(const std::string& lne) { AppendLine(lne); }

void debugLog(const std::string& lne) { AppendLine(DateTimeText(CurrentDateTime()) + " : " + lne); }

void debugSave(const std::string& fname) {
  toolkit::TStringList lines;
  lines.SetText(DebugText());
  lines.SetLineBreak("\r\n");
  lines.SaveToFile(fname);
}

}  // namespace velmora::library
