// When Veltimer starts what: the start-up and shut-down lists, the minute lists, exact
// times, file watches and the new-day list. Plain C++ with the clock, the launcher and the
// tray picture injected, so every decision can be tested without a window or real minutes.
//
// Every trigger opens the schedule file afresh, starts its due entries one after another
// (with the running picture shown around each start), and closes the file again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "scheduler/schedule_file.h"

namespace velmora::scheduler {

// A local wall-clock reading: month 1..12, day 1..31, hour 0..23, minute and second 0..59.
struct LocalTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class TClock {
 public:
  virtual ~TClock() = default;
  virtual LocalTime Now() const = 0;
};

class TSystemClock final : public TClock {
 public:
  LocalTime Now() const override;
};

// Starts a program or document the way the desktop would open it. The result says only
// whether the hand-over worked; callers ignore it.
class TLauncher {
 public:
  virtual ~TLauncher() = default;
  virtual bool Start(const std::string& fileName) = 0;
};

enum class TrayPicture { Normal, Running, Suspended };

// What the triggers tell the window around them; every hook may be left empty.
struct TriggerHooks {
  std::function<void(TrayPicture)> showPicture;
  // Lets the window system repaint the tray between starts.
  std::function<void()> processMessages;
  // A problem the user should see: an unreadable schedule file, a bad line.
  std::function<void(const std::string&)> reportProblem;
};

class TScheduleTriggers {
 public:
  TScheduleTriggers(std::string scheduleFile, TClock& clock, TLauncher& launcher, TriggerHooks hooks = {});

  // Takes the current time as "already handled", reads the switches, runs "AppStart"
  // unless suspended, and absorbs watched files that changed while Veltimer was closed.
  void Startup();
  // The minute lists (hour, half, quarter, five minutes); due only at second 0 of a due
  // minute, each at most once per minute. Not re-entered while starting entries.
  void ScheduleTick();
  // "Exact" lines due at second 0 of their hour and minute, each at most once.
  void ExactTick();
  // File watches whose file's stamp changed, then the new-day list when the day changed.
  void FileTick();
  // Stores the switches and runs "AppStop" unless suspended.
  void Shutdown();

  bool Suspended() const { return suspended_; }
  // Toggled from the tray; stored only at shut-down.
  void SetSuspended(bool suspended);
  bool UseExternalRuntime() const { return external_; }
  void SetUseExternalRuntime(bool external) { external_ = external; }
  const std::string& ScheduleFile() const { return schedule_file_; }
  // The tray picture for the idle state: suspended or normal.
  TrayPicture IdlePicture() const { return suspended_ ? TrayPicture::Suspended : TrayPicture::Normal; }

 private:
  enum class ExistenceCheck { Required, Skipped };
  enum class Pictures { Shown, Hidden };
  enum class WatchedFile { MustExist, MayBeMissing };

  void StartEntry(const std::string& entry, ExistenceCheck check, Pictures pictures);
  void StartList(const EntryList& entries, Pictures pictures = Pictures::Shown);
  void StartSection(std::string_view section);
  // The watch line with the watched file's current stamp when that differs from the stored
  // one; nothing for an unchanged, short or unnamed watch, or a bad stamp (reported).
  std::optional<ScheduleLine> ChangedWatch(const std::string& text, WatchedFile watched);
  void RunWatches(inistore::TBigIniFile& ini);
  void AbsorbWatchChanges(inistore::TBigIniFile& ini);
  void RunNewDay(const LocalTime& now);
  void ShowIdlePicture();
  void ShowPicture(TrayPicture picture);
  void Report(const std::string& problem);
  // Runs one trigger's work, reporting the errors of the class layer (an unreadable or
  // unwritable schedule file) instead of letting them end the program.
  void Guarded(const std::function<void()>& work);

  std::string schedule_file_;
  TClock& clock_;
  TLauncher& launcher_;
  TriggerHooks hooks_;

  // Each "last" value is an absolute count (hours or minutes since 1970 in local time),
  // so a list that ran at 10:30 still runs at 11:30 even if every tick between was missed.
  std::int64_t last_hour_ = 0;
  std::int64_t last_quarter_minute_ = 0;
  std::int64_t last_half_minute_ = 0;
  std::int64_t last_five_minute_ = 0;
  std::int64_t last_exact_minute_ = 0;
  int last_day_ = 0;
  bool suspended_ = false;
  bool external_ = true;
  bool in_schedule_tick_ = false;
};

// Hours and minutes since 1970-01-01 00:00 of the same local calendar.
std::int64_t HourNumber(const LocalTime& time);
std::int64_t MinuteNumber(const LocalTime& time);

}  // namespace velmora::scheduler
