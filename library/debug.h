// Script functions for debug output. Scripts have no console: what they print goes into
// the process's debug text, one buffer shared by every host, which the host empties at the
// start of every run and syntax check. Every appended line is preceded by a line feed, so
// a buffer that received lines starts with a line feed and has none at its end.
#pragma once

#include <functional>
#include <string>

namespace velmora::library {

// The process's debug text.
const std::string& DebugText();
void ClearDebugText();

// Hears every line as it is appended (velmora prints them as they come); an empty function
// stops the listening.
using DebugListener = std::function<void(const std::string& line)>;
void SetDebugListener(DebugListener listener);

// Appends a line feed and lne.
void debugWrite(const std::string& lne);
// Appends a line feed, the date and time (as DateTimeToStr writes them), " : " and lne.
void debugLog(const std::string& lne);
// Writes the debug text to fname, replacing the file: its lines (the first one empty when
// the text has any) each ended by CR LF; an empty text gives an empty file. A file that
// cannot be written raises EFCreateError. The text is not changed.
void debugSave(const std::string& fname);

// The functions with the declarations scripts see them by.
template <class Registrar>
void RegisterDebugFunctions(Registrar& r) {
  r.Add("procedure debugWrite(const lne : String);", &debugWrite);
  r.Add("procedure WriteLn(const lne : String);", &debugWrite);
  r.Add("procedure debugLog(const lne : String);", &debugLog);
  r.Add("procedure debugSave(const fname : String);", &debugSave);
}

}  // namespace velmora::library
