// The schedule file: the sections and keys Veltimer keeps in its INI file, the split of the
// "File" and "Exact" lines, the file age stamp those lines carry, and where the file lives.
//
// Every list is stored with TBigIniFile's WriteList ("Count" and the keys 1 to n). A file
// watch line is  file "|" stamp "|" entry,  an exact-time line  hour "|" minute "|" entry,
// numbers in decimal without leading zeros. Plain lists hold one full path per item.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inistore/bigini.h"

namespace velmora::scheduler {

inline constexpr std::string_view kSectionOptions = "Options";
inline constexpr std::string_view kKeySuspended = "Suspended";
inline constexpr std::string_view kKeyExternal = "External";
inline constexpr std::string_view kSectionHeader = "HEADER";
inline constexpr std::string_view kKeyDay = "Day";

inline constexpr std::string_view kSectionHour = "Hour";
inline constexpr std::string_view kSectionHalf = "Half";
inline constexpr std::string_view kSectionQuarter = "Quarter";
inline constexpr std::string_view kSectionFiveMinute = "FiveMinute";
inline constexpr std::string_view kSectionAppStart = "AppStart";
inline constexpr std::string_view kSectionAppStop = "AppStop";
inline constexpr std::string_view kSectionNewDay = "NewDay";
inline constexpr std::string_view kSectionFile = "File";
inline constexpr std::string_view kSectionExact = "Exact";
inline constexpr std::string_view kSectionFav = "Fav";

// The three fields of a "File" or "Exact" line.
struct ScheduleLine {
  std::string first;   // watched file, or hour
  std::string second;  // stamp, or minute
  std::string entry;   // what to start

  bool operator==(const ScheduleLine&) const = default;
};

// Cuts the line at every "|": empty parts between two "|" (and before the first) are kept,
// a trailing empty part is dropped.
std::vector<std::string> SplitAtBars(std::string_view line);
// The first three parts of a line; nothing for a line of fewer than three parts.
std::optional<ScheduleLine> ParseScheduleLine(std::string_view line);
std::string JoinScheduleLine(const ScheduleLine& line);

using EntryList = std::vector<std::string>;

EntryList ReadEntries(const inistore::TBigIniFile& ini, std::string_view section);
void WriteEntries(inistore::TBigIniFile& ini, std::string_view section, const EntryList& entries);

// Every list of the schedule as the editor shows it. "File" and "Exact" keep only the
// lines of at least three parts, so a shorter line is dropped at the next Save.
struct ScheduleLists {
  EntryList hour, half, quarter, fiveMinute, appStart, appStop, newDay;
  std::vector<ScheduleLine> file, exact;

  static ScheduleLists Load(const inistore::TBigIniFile& ini);
  // Writes all nine lists, an empty one as "Count=0".
  void Save(inistore::TBigIniFile& ini) const;
};

// The file's last-write time as the packed 32-bit date-time of the FAT file system (local
// time, two-second steps): year-1980 in bits 25-31, month 21-24, day 16-20, hour 11-15,
// minute 5-10, second/2 0-4. -1 when the file does not exist.
std::int32_t FileAge(const std::string& path);
// Packs a broken-down local time the same way; years outside 1980..2107 are clamped.
std::int32_t PackFileDate(const std::tm& time);

}  // namespace velmora::scheduler
