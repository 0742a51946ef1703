// Helpers shared by the library's families; not seen by scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/stringlist.h"

namespace velmora::library {

// The list a function works on, or the run-time error a nil list gives, naming the
// function so the script's author sees which call lacked its list.
toolkit::TStringList& RequireList(toolkit::TStringList* list, std::string_view function);

// A copy of the lines, so a list can be read while it (or the same list under another
// name) is being changed.
std::vector<std::string> LinesOf(const toolkit::TStrings& list);

// Holds a list's change notifications back for one block of changes, also when the block
// ends with an exception.
class UpdateGuard {
 public:
  explicit UpdateGuard(toolkit::TStrings& list) : list_(list) { list_.BeginUpdate(); }
  ~UpdateGuard() { list_.EndUpdate(); }
  UpdateGuard(const UpdateGuard&) = delete;
  UpdateGuard& operator=(const UpdateGuard&) = delete;

 private:
  toolkit::TStrings& list_;
};

}  // namespace velmora::library
