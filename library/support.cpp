/*
 * Gives the library's functions checked access to a script's list, where a nil list raises a
 * run-time error naming the calling function, and a detached copy of a list's lines.
 */
#include "library/support.h"

#include "toolkit/core/exceptions.h"

namespace velmora::library {

toolkit::TStringList& RequireList(toolkit::TStringList* list, std::string_view function) {
  if (list == nullptr) {
    std::string message(function);
    message += ": the list is nil (create it first, for instance with listCreate)";
    throw toolkit::Exception(std::move(message));
  }
  return *list;
}

std::vector<std::string> LinesOf(const toolkit::TStrings& list) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  // Each line is copied into the vector, so later changes to the list leave the result unchanged.
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

}  // namespace velmora::library
