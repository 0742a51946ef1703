/*
 * Keeps the most-recently-used lists in the settings file: Add reads one list, moves the name to
 * its top and writes the list back at once, while the two menu lists read one list and filter it
 * with IsProjectFile.
 */
#include "ide/recent_lists.h"

#include <algorithm>

#include "ide/ini_lists.h"
#include "ide/source_rules.h"
#include "inistore/bigini.h"
#include "toolkit/core/text.h"

namespace velmora::ide {

namespace {

// Strips spaces, tabs and line breaks at both ends; text made only of them gives "", e.g. "
// a.Velmora\n" gives "a.Velmora".
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

}  // namespace

void TRecentLists::Add(std::string_view list, std::string_view name) const {
  inistore::TBigIniFile ini(settings_file_);
  toolkit::TStringList entries;
  ini.ReadList(list, entries, "");
  const std::string entry = Trimmed(name);
  if (!entry.empty()) {
    for (int i = entries.Count() - 1; i >= 0; --i) {
      if (toolkit::AnsiSameText(entries.Strings(i), entry)) entries.Delete(i);
    }
    entries.Insert(0, entry);
  }
  while (entries.Count() > kRecentListLength) entries.Delete(entries.Count() - 1);
  ini.WriteList(list, entries);
  ini.UpdateFile();
}

std::vector<std::string> TRecentLists::Read(std::string_view list) const {
  return ReadLines(inistore::TBigIniFile(settings_file_), list);
}

std::vector<std::string> TRecentLists::RecentFiles() const {
  std::vector<std::string> names = Read(kFileList);
  std::erase_if(names, [](const std::string& name) { return IsProjectFile(name); });
  return names;
}

std::vector<std::string> TRecentLists::RecentProjects() const {
  std::vector<std::string> names = Read(kProjectList);
  std::erase_if(names, [](const std::string& name) { return !IsProjectFile(name); });
  return names;
}

}  // namespace velmora::ide
