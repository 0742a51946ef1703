/*
 * Moves the schedule between the INI file and ScheduleLists. Every section is read and written as
 * a string list through TBigIniFile's ReadList and WriteList. The "File" and "Exact" sections go
 * through that same path, with SplitAtBars and ParseScheduleLine splitting each text into three
 * fields and JoinScheduleLine putting it back. Load and Save handle the same nine sections.
 * FileAge reads a path's modification time and packs it with PackFileDate.
 */
#include "scheduler/schedule_file.h"

#include <sys/stat.h>

#include <algorithm>

#include "toolkit/core/stringlist.h"

namespace velmora::scheduler {

std::vector<std::string> SplitAtBars(std::string_view line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Each bar closes the part before it: "a||b|" gives "a", "", "b", and since start then equals
  // the length no trailing part is added; an empty line gives no parts.
  for (std::size_t bar = line.find('|'); bar != std::string_view::npos; bar = line.find('|', start)) {
    parts.emplace_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  if (start < line.size()) parts.emplace_back(line.substr(start));
  return parts;
}

std::optional<ScheduleLine> ParseScheduleLine(std::string_view line) {
  std::vector<std::string> parts = SplitAtBars(line);
  // Parts after the third are ignored, so "f|1|x|y" becomes entry "x".
  if (parts.size() < 3) return std::nullopt;
  return ScheduleLine{std::move(parts[0]), std::move(parts[1]), std::move(parts[2])};
}

std::string JoinScheduleLine(const ScheduleLine& line) {
  return line.first + "|" + line.second + "|" + line.entry;
}

EntryList ReadEntries(const inistore::TBigIniFile& ini, std::string_view section) {
  toolkit::TStringList list;
  ini.ReadList(section, list, "");
  EntryList entries;
  entries.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list.StringRef(i));
  return entries;
}

void WriteEntries(inistore::TBigIniFile& ini, std::string_view section, const EntryList& entries) {
  toolkit::TStringList list;
  for (const std::string& entry : entries) list.Add(entry);
  ini.WriteList(section, list);
}

namespace {

std::vector<ScheduleLine> ReadLines(const inistore::TBigIniFile& ini, std::string_view section) {
  std::vector<ScheduleLine> lines;
  for (const std::string& text : ReadEntries(ini, section)) {
    // A line of fewer than three parts is skipped without a report.
    if (auto line = ParseScheduleLine(text)) lines.push_back(std::move(*line));
  }
  return lines;
}

void WriteLines(inistore::TBigIniFile& ini, std::string_view section, const std::vector<ScheduleLine>& lines) {
  EntryList texts;
  texts.reserve(lines.size());
  for (const ScheduleLine& line : lines) texts.push_back(JoinScheduleLine(line));
  WriteEntries(ini, section, texts);
}

}  // namespace

ScheduleLists ScheduleLists::Load(const inistore::TBigIniFile& ini) {
  ScheduleLists lists;
  lists.hour = ReadEntries(ini, kSectionHour);
  lists.half = ReadEntries(ini, kSectionHalf);
  lists.quarter = ReadEntries(ini, kSectionQuarter);
  lists.fiveMinute = ReadEntries(ini, kSectionFiveMinute);
  lists.appStart = ReadEntries(ini, kSectionAppStart);
  lists.appStop = ReadEntries(ini, kSectionAppStop);
  lists.newDay = ReadEntries(ini, kSectionNewDay);
  lists.file = ReadLines(ini, kSectionFile);
  lists.exact = ReadLines(ini, kSectionExact);
  return lists;
}

void ScheduleLists::Save(inistore::TBigIniFile& ini) const {
  WriteEntries(ini, kSectionHour, hour);
  WriteEntries(ini, kSectionHalf, half);
  WriteEntries(ini, kSectionQuarter, quarter);
  WriteEntries(ini, kSectionFiveMinute, fiveMinute);
  WriteEntries(ini, kSectionAppStart, appStart);
  WriteEntries(ini, kSectionAppStop, appStop);
  WriteEntries(ini, kSectionNewDay, newDay);
  WriteLines(ini, kSectionFile, file);
  WriteLines(ini, kSectionExact, exact);
}

std::int32_t PackFileDate(const std::tm& time) {
  // The FAT form has seven bits of years from 1980; clamp rather than wrap into nonsense.
  const int year = time.tm_year + 1900;
  // Years before 1980 map to month 1, day 1, midnight of year field 0.
  if (year < 1980) return (1 << 21) | (1 << 16);
  // Years after 2107 map to year field 127, month 12, day 31, 23:59, and second field 29, meaning
  // 58 seconds.
  if (year > 2107) return static_cast<std::int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u);
  const auto packed = (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(time.tm_mon + 1) << 21) |
                      (static_cast<std::uint32_t>(time.tm_mday) << 16) | (static_cast<std::uint32_t>(time.tm_hour) << 11) |
                      (static_cast<std::uint32_t>(time.tm_min) << 5) | (static_cast<std::uint32_t>(std::min(time.tm_sec, 59)) / 2);
  // From year field 64 on, bit 31 is set and the signed result is negative.
  return static_cast<std::int32_t>(packed);
}

std::int32_t FileAge(const std::string& path) {
  struct stat info {};
  // An empty path, a failed stat or a directory all give -1.
  if (path.empty() || stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  std::tm local{};
  // Only whole seconds of the modification time are used, converted to local time.
  if (localtime_r(&info.st_mtim.tv_sec, &local) == nullptr) return -1;
  return PackFileDate(local);
}

}  // namespace velmora::scheduler
