// Fakes for the scheduler's tests: a clock to set by hand, a launcher that records what it
// was asked to start, and a schedule file in a temporary folder.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "inistore/bigini.h"
#include "scheduler/schedule_file.h"
#include "scheduler/triggers.h"
#include "tests/support/temp_dir.h"

namespace velmora::scheduler::testing {

class FakeClock final : public TClock {
 public:
  LocalTime Now() const override { return now; }
  void Set(int year, int month, int day, int hour, int minute, int second) {
    now = LocalTime{year, month, day, hour, minute, second};
  }
  void Set(int hour, int minute, int second) { Set(now.year, now.month, now.day, hour, minute, second); }

  LocalTime now{2026, 3, 15, 10, 15, 20};
};

class RecordingLauncher final : public TLauncher {
 public:
  bool Start(const std::string& fileName) override {
    started.push_back(fileName);
    return true;
  }
  std::vector<std::string> started;
};

// A schedule file and the scripts it names, in one temporary folder.
class ScheduleFixture {
 public:
  std::string File(const std::string& name) const { return folder.File(name); }
  // Creates a script file and returns its full path.
  std::string Script(const std::string& name) const {
    const std::string path = folder.File(name);
    velmora::testing::WriteBytes(path, "begin end.\n");
    return path;
  }
  void WriteList(std::string_view section, const EntryList& entries) const {
    inistore::TBigIniFile ini(schedule);
    WriteEntries(ini, section, entries);
    ini.UpdateFile();
  }
  EntryList ReadList(std::string_view section) const {
    return ReadEntries(inistore::TBigIniFile(schedule), section);
  }
  std::string ReadValue(std::string_view section, std::string_view key) const {
    return inistore::TBigIniFile(schedule).ReadString(section, key, "<missing>");
  }
  void WriteValue(std::string_view section, std::string_view key, std::string_view value) const {
    inistore::TBigIniFile ini(schedule);
    ini.WriteString(section, key, value);
    ini.UpdateFile();
  }

  velmora::testing::TempDir folder;
  std::string schedule = folder.File("veltimer.ini");
};

// Sets a file's modification time to a local date and time.
inline void SetModified(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const utimbuf times{when, when};
  utime(path.c_str(), &times);
}

}  // namespace velmora::scheduler::testing
