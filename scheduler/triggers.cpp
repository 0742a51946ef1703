/*
 * Runs Veltimer's schedule from its schedule file. Each trigger opens the file afresh through
 * TBigIniFile, reads the list it needs, works out from the clock which entries are due, and hands
 * each due entry to the launcher, with the running and idle tray pictures shown through the hooks.
 * Due minutes are tracked as absolute hour and minute counts built from DayNumber, so missed ticks
 * never hide the next due minute. Guarded turns the class layer's exceptions into reported
 * problems, so a bad file ends only the current trigger. Startup seeds the "last" counters the
 * ticks compare against; without it, the first tick at second 0 sees every counter as stale.
 */
#include "scheduler/triggers.h"

#include <ctime>
#include <utility>

#include "toolkit/core/exceptions.h"
#include "toolkit/core/fileio.h"
#include "toolkit/core/text.h"

namespace velmora::scheduler {

using inistore::TBigIniFile;

// Converts the current epoch seconds to local calendar fields with the reentrant localtime_r. tm
// counts years from 1900 and months from 0, which is why the offsets are added.
LocalTime TSystemClock::Now() const {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

namespace {

// Days from 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t DayNumber(int year, int month, int day) {
  // Moves the year start to March, so the leap day is the last day of its year; January and
  // February count as months 10 and 11 of the previous year.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Floors the division for negative years, so each era of 400 years (146097 days) starts on the
  // same calendar day.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  // Gives the day within the March-based year: April has month term (153*1+2)/5 = 31, and January
  // (153*10+2)/5 = 306.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Worked check for 1970-01-01: y=1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra
  // 134685+92-3+306 = 135080, and 584388+135080-719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

// Clears a flag when the scope ends, whichever way it ends.
class FlagGuard {
 public:
  // Sets the flag for the guarded scope. The destructor clears it even when a start throws.
  // Copying is deleted, so the flag is cleared exactly once.
  explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& flag_;
};

std::string BadLine(std::string_view section, const std::string& line) {
  return "Veltimer ignores the line \"" + line + "\" of [" + std::string(section) +
         "] in the schedule file: it is not of the form described for that list.";
}

}  // namespace

// Counts days times 24 plus the hour; for example, 1970-01-02 05:00 gives 1*24+5 = 29.
std::int64_t HourNumber(const LocalTime& time) {
  return DayNumber(time.year, time.month, time.day) * 24 + time.hour;
}

// Continues the hour count in minutes; for example, 29 hours and 10 minutes gives 29*60+10 = 1750.
std::int64_t MinuteNumber(const LocalTime& time) { return HourNumber(time) * 60 + time.minute; }

TScheduleTriggers::TScheduleTriggers(std::string scheduleFile, TClock& clock, TLauncher& launcher, TriggerHooks hooks)
    : schedule_file_(std::move(scheduleFile)), clock_(clock), launcher_(launcher), hooks_(std::move(hooks)) {}

void TScheduleTriggers::Startup() {
  const LocalTime now = clock_.Now();
  last_hour_ = HourNumber(now);
  // All four minute lists count the start-up minute as handled, so starting at 10:15:00 does not
  // run the quarter list for 10:15.
  last_quarter_minute_ = last_half_minute_ = last_five_minute_ = MinuteNumber(now);
  // Set to -1 rather than now, so an exact line due in the start-up minute still runs.
  last_exact_minute_ = -1;
  // This fallback holds only if the file cannot be read; otherwise the stored day replaces it, and
  // a different stored day makes the next file tick run the new-day list.
  last_day_ = now.day;
  external_ = true;

  EntryList appStart;
  // If reading fails partway, the values read so far stay, and appStart stays empty unless it was
  // already read.
  Guarded([&] {
    const TBigIniFile ini(schedule_file_);
    suspended_ = ini.ReadBool(kSectionOptions, kKeySuspended, false);
    appStart = ReadEntries(ini, kSectionAppStart);
    last_day_ = ini.ReadInteger(kSectionHeader, kKeyDay, now.day);
  });
  ShowIdlePicture();
  if (!suspended_) StartList(appStart);
  // This second pass comes after AppStart and records stamps that changed while Veltimer was
  // closed, without starting their entries.
  Guarded([&] {
    TBigIniFile ini(schedule_file_);
    AbsorbWatchChanges(ini);
  });
  ShowIdlePicture();
}

std::optional<ScheduleLine> TScheduleTriggers::ChangedWatch(const std::string& text, WatchedFile watched) {
  std::optional<ScheduleLine> line = ParseScheduleLine(text);
  // A line that does not parse, or that names no file, is dropped without a report.
  if (!line || line->first.empty()) return std::nullopt;
  if (watched == WatchedFile::MustExist && !toolkit::FileExists(line->first)) return std::nullopt;
  std::int32_t stored = 0;
  if (!toolkit::TryStrToInt(line->second, stored)) {
    Report(BadLine(kSectionFile, text));
    return std::nullopt;
  }
  const std::int32_t current = FileAge(line->first);
  // An equal stamp means no change, and nothing is returned.
  if (stored == current) return std::nullopt;
  // The returned line carries the new stamp, ready for the caller to write back.
  line->second = toolkit::IntToStr(current);
  return line;
}

void TScheduleTriggers::AbsorbWatchChanges(TBigIniFile& ini) {
  EntryList lines = ReadEntries(ini, kSectionFile);
  bool changed = false;
  for (std::string& text : lines) {
    // A watched file that is gone takes the stamp -1, so its return counts as a change.
    if (const std::optional<ScheduleLine> line = ChangedWatch(text, WatchedFile::MayBeMissing)) {
      text = JoinScheduleLine(*line);
      changed = true;
    }
  }
  // The file is rewritten only when at least one stamp changed.
  if (!changed) return;
  WriteEntries(ini, kSectionFile, lines);
  ini.UpdateFile();
}

void TScheduleTriggers::ScheduleTick() {
  // The guard stops a call that arrives while this one is still starting entries, for example one
  // delivered during processMessages.
  if (suspended_ || in_schedule_tick_) return;
  FlagGuard busy(in_schedule_tick_);
  const LocalTime now = clock_.Now();
  // Only second 0 can start lists; ticks at other seconds just refresh the tray picture.
  if (now.second == 0) {
    const std::int64_t hour = HourNumber(now);
    const std::int64_t minute = MinuteNumber(now);
    // Each "last" value is updated before its list starts, so an unreadable file is
    // reported once per due minute rather than at every tick of that second.
    if (hour != last_hour_) {
      last_hour_ = hour;
      StartSection(kSectionHour);
    }
    // At 10:30:00 the quarter, half and five-minute lists all run, in that order; the hour list
    // runs only when the hour count changed.
    if (now.minute % 15 == 0 && minute != last_quarter_minute_) {
      last_quarter_minute_ = minute;
      StartSection(kSectionQuarter);
    }
    if (now.minute % 30 == 0 && minute != last_half_minute_) {
      last_half_minute_ = minute;
      StartSection(kSectionHalf);
    }
    if (now.minute % 5 == 0 && minute != last_five_minute_) {
      last_five_minute_ = minute;
      StartSection(kSectionFiveMinute);
    }
  }
  ShowIdlePicture();
}

void TScheduleTriggers::ExactTick() {
  if (suspended_) return;
  const LocalTime now = clock_.Now();
  const std::int64_t minute = MinuteNumber(now);
  // The minute is marked as handled before the file is read, so a read failure is reported once
  // per minute.
  if (now.second == 0 && minute != last_exact_minute_) {
    last_exact_minute_ = minute;
    EntryList lines;
    Guarded([&] { lines = ReadEntries(TBigIniFile(schedule_file_), kSectionExact); });
    for (const std::string& text : lines) {
      const std::optional<ScheduleLine> line = ParseScheduleLine(text);
      std::int32_t hour = 0;
      std::int32_t minuteOfHour = 0;
      // Both fields must be integers; the first is the hour and the second the minute. The line is
      // reported and skipped otherwise.
      if (!line || !toolkit::TryStrToInt(line->first, hour) || !toolkit::TryStrToInt(line->second, minuteOfHour)) {
        Report(BadLine(kSectionExact, text));
        continue;
      }
      // An entry whose file does not exist is skipped without a report.
      if (hour == now.hour && minuteOfHour == now.minute) StartEntry(line->entry, ExistenceCheck::Required, Pictures::Shown);
    }
  }
  ShowIdlePicture();
}

void TScheduleTriggers::FileTick() {
  if (suspended_) return;
  // A failure reading the watches is reported and does not stop the new-day check below.
  Guarded([&] {
    TBigIniFile ini(schedule_file_);
    RunWatches(ini);
  });
  RunNewDay(clock_.Now());
  ShowIdlePicture();
}

void TScheduleTriggers::RunWatches(TBigIniFile& ini) {
  EntryList lines = ReadEntries(ini, kSectionFile);
  for (std::string& text : lines) {
    const std::optional<ScheduleLine> line = ChangedWatch(text, WatchedFile::MustExist);
    if (!line) continue;
    // The edited text stays in the list, so each write carries every stamp updated so far in this
    // pass.
    text = JoinScheduleLine(*line);
    // The new stamp is stored before the start: if the file cannot be written, the
    // error ends the tick here instead of starting the entry again every two seconds.
    WriteEntries(ini, kSectionFile, lines);
    ini.UpdateFile();
    // The entry is handed to the launcher without checking that its file exists.
    StartEntry(line->entry, ExistenceCheck::Skipped, Pictures::Shown);
  }
}

void TScheduleTriggers::RunNewDay(const LocalTime& now) {
  // Only the day of the month is compared with the stored day.
  if (now.day == last_day_) return;
  // last_day_ changes before the file is read, so a failed read is not retried on every tick.
  last_day_ = now.day;
  EntryList newDay;
  Guarded([&] {
    TBigIniFile ini(schedule_file_);
    newDay = ReadEntries(ini, kSectionNewDay);
    // Stores the day, so the next Startup does not see a change for today.
    ini.WriteInteger(kSectionHeader, kKeyDay, now.day);
    ini.UpdateFile();
  });
  StartList(newDay);
}

void TScheduleTriggers::Shutdown() {
  EntryList appStop;
  Guarded([&] {
    TBigIniFile ini(schedule_file_);
    appStop = ReadEntries(ini, kSectionAppStop);
    ini.WriteBool(kSectionOptions, kKeyExternal, external_);
    ini.WriteBool(kSectionOptions, kKeySuspended, suspended_);
    ini.UpdateFile();
  });
  // The switches are written before AppStop runs, and its entries start without tray pictures.
  if (!suspended_) StartList(appStop, Pictures::Hidden);
}

void TScheduleTriggers::SetSuspended(bool suspended) {
  suspended_ = suspended;
  ShowIdlePicture();
}

void TScheduleTriggers::StartEntry(const std::string& entry, ExistenceCheck check, Pictures pictures) {
  // A missing file under Required returns before any picture changes.
  if (check == ExistenceCheck::Required && !toolkit::FileExists(entry)) return;
  if (pictures == Pictures::Shown) {
    ShowPicture(TrayPicture::Running);
    // Lets the running picture be painted before the launcher is called.
    if (hooks_.processMessages) hooks_.processMessages();
  }
  launcher_.Start(entry);
  if (pictures == Pictures::Shown) {
    ShowIdlePicture();
    if (hooks_.processMessages) hooks_.processMessages();
  }
}

void TScheduleTriggers::StartList(const EntryList& entries, Pictures pictures) {
  // Entries start one after another in list order, each checked for existence.
  for (const std::string& entry : entries) StartEntry(entry, ExistenceCheck::Required, pictures);
}

void TScheduleTriggers::StartSection(std::string_view section) {
  EntryList entries;
  // A read failure is reported and leaves the list empty, so nothing starts.
  Guarded([&] { entries = ReadEntries(TBigIniFile(schedule_file_), section); });
  StartList(entries);
}

void TScheduleTriggers::ShowIdlePicture() { ShowPicture(IdlePicture()); }

void TScheduleTriggers::ShowPicture(TrayPicture picture) {
  if (hooks_.showPicture) hooks_.showPicture(picture);
}

void TScheduleTriggers::Report(const std::string& problem) {
  if (hooks_.reportProblem) hooks_.reportProblem(problem);
}

// Only toolkit::Exception is caught; any other exception reaches the caller.
void TScheduleTriggers::Guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const toolkit::Exception& error) {
    Report(error.Message());
  }
}

}  // namespace velmora::scheduler
