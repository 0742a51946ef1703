// Lists in Velpad's INI files ("Count" and the keys 1 to n) as vectors of lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inistore/bigini.h"
#include "toolkit/core/stringlist.h"

namespace velmora::ide {

inline std::vector<std::string> ReadLines(const inistore::TBigIniFile& ini, std::string_view section) {
  toolkit::TStringList list;
  ini.ReadList(section, list, "");
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

inline void WriteLines(inistore::TBigIniFile& ini, std::string_view section, const std::vector<std::string>& lines) {
  toolkit::TStringList list;
  for (const std::string& line : lines) list.Add(line);
  ini.WriteList(section, list);
}

}  // namespace velmora::ide
