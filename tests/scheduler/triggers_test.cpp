/*
 * Tests TScheduleTriggers, which starts scripts from the schedule file's lists when its tick
 * methods are called. ScheduleTick runs the hour, half, quarter and five-minute lists; ExactTick
 * runs "hour|minute|script" entries; FileTick runs file watches and the new-day list; Startup and
 * Shutdown run the start and stop lists. A hand-set FakeClock supplies the time. TimedLauncher
 * records each start with that time and the script's file name. The hooks collect tray pictures,
 * process-events calls and problem messages. Triggers are built on first use, so each fixture's
 * SetUp can write its lists first.
 */
#include "scheduler/triggers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "tests/scheduler/scheduler_support.h"

namespace velmora::scheduler {
namespace {

using testing::FakeClock;
using testing::ScheduleFixture;
using testing::SetModified;
using Starts = std::vector<std::string>;

// Records every start as "HH:MM:SS name" at the fake clock's time.
class TimedLauncher final : public TLauncher {
 public:
  // Keeps only a reference, so the clock must outlive the launcher.
  explicit TimedLauncher(const FakeClock& clock) : clock_(clock) {}
  bool Start(const std::string& fileName) override {
    char time[16];
    // Reducing each field modulo 100 keeps the "HH:MM:SS " text within the 16-byte buffer.
    std::snprintf(time, sizeof time, "%02d:%02d:%02d ", clock_.now.hour % 100, clock_.now.minute % 100,
                  clock_.now.second % 100);
    // Only the file name is kept, so the expected lists do not depend on the temporary folder's
    // path.
    started.push_back(time + std::filesystem::path(fileName).filename().string());
    return true;
  }
  Starts started;

 private:
  const FakeClock& clock_;
};

class TriggersTest : public ::testing::Test, public ScheduleFixture {
 protected:
  // The hooks are, in order: a picture change, a process-events request and a problem message.
  TScheduleTriggers& Triggers() {
    if (!triggers_) {
      triggers_ = std::make_unique<TScheduleTriggers>(
          schedule, clock, launcher,
          TriggerHooks{[this](TrayPicture picture) { pictures.push_back(picture); }, [this] { ++processed; },
                       [this](const std::string& problem) { problems.push_back(problem); }});
    }
    return *triggers_;
  }

  // Advances the clock second by second up to and including the given time, with two
  // ticks of each minute timer per second as 750 ms and 850 ms intervals give.
  void RunUntil(int hour, int minute, int second) {
    // Seconds since midnight, e.g. 11:00:59 gives (11*60+0)*60+59 = 39659.
    const std::int64_t end = (static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second;
    for (;;) {
      // Two ticks of each kind per second check that a second tick within the same second starts
      // nothing again.
      for (int tick = 0; tick < 2; ++tick) {
        Triggers().ScheduleTick();
        Triggers().ExactTick();
      }
      const std::int64_t now = (static_cast<std::int64_t>(clock.now.hour) * 60 + clock.now.minute) * 60 + clock.now.second;
      // The check comes after ticking, so the end second itself is ticked.
      if (now >= end) return;
      const std::int64_t next = now + 1;
      // Only the time of day is advanced. The date set earlier stays.
      clock.Set(static_cast<int>(next / 3600), static_cast<int>(next / 60 % 60), static_cast<int>(next % 60));
    }
  }

  // Declared before launcher, so it is constructed first and launcher{clock} binds to a live
  // object.
  FakeClock clock;
  TimedLauncher launcher{clock};
  std::vector<TrayPicture> pictures;
  std::vector<std::string> problems;
  int processed = 0;

 private:
  std::unique_ptr<TScheduleTriggers> triggers_;
};

// The five-minute list also names a missing script. Later tests expect it never to be started and
// never to be reported as a problem.
class MinuteListsTest : public TriggersTest {
 protected:
  void SetUp() override {
    WriteList(kSectionHour, {Script("hour.Velmora")});
    WriteList(kSectionHalf, {Script("half.Velmora")});
    WriteList(kSectionQuarter, {Script("quarter.Velmora")});
    WriteList(kSectionFiveMinute, {Script("five.Velmora"), File("missing.Velmora")});
  }
};

// Starting at 10:15:20 skips the 10:15 minute, so the first five-minute run is at 10:20:00. When
// several lists are due in one second, they start in the order hour, quarter, half, five.
TEST_F(MinuteListsTest, EachListRunsOnceAtSecondZeroOfItsMinutesButNotInTheStartMinute) {
  clock.Set(10, 15, 20);
  Triggers().Startup();
  RunUntil(11, 0, 59);
  EXPECT_EQ(launcher.started, (Starts{
                                  "10:20:00 five.Velmora",
                                  "10:25:00 five.Velmora",
                                  "10:30:00 quarter.Velmora",
                                  "10:30:00 half.Velmora",
                                  "10:30:00 five.Velmora",
                                  "10:35:00 five.Velmora",
                                  "10:40:00 five.Velmora",
                                  "10:45:00 quarter.Velmora",
                                  "10:45:00 five.Velmora",
                                  "10:50:00 five.Velmora",
                                  "10:55:00 five.Velmora",
                                  "11:00:00 hour.Velmora",
                                  "11:00:00 quarter.Velmora",
                                  "11:00:00 half.Velmora",
                                  "11:00:00 five.Velmora",
                              }));
  EXPECT_TRUE(problems.empty());
}

TEST_F(MinuteListsTest, NothingRunsInTheMinuteVeltimerStartedIn) {
  clock.Set(11, 0, 0);
  Triggers().Startup();
  RunUntil(11, 0, 59);
  EXPECT_TRUE(launcher.started.empty());
}

// The 14:00 hourly run falls inside the suspension. After resuming at 14:20:30, the hour list runs
// at the next second zero, 14:21:00, while the other lists wait for 14:25 and 14:30.
TEST_F(MinuteListsTest, AfterSuspensionTheHourlyListCatchesUpAndTheOthersWaitForTheirMinute) {
  clock.Set(13, 40, 30);
  Triggers().Startup();
  clock.Set(13, 50, 0);
  Triggers().SetSuspended(true);
  RunUntil(14, 20, 30);
  EXPECT_TRUE(launcher.started.empty());
  EXPECT_EQ(pictures.back(), TrayPicture::Suspended);

  Triggers().SetSuspended(false);
  RunUntil(14, 30, 0);
  EXPECT_EQ(launcher.started, (Starts{"14:21:00 hour.Velmora", "14:25:00 five.Velmora", "14:30:00 quarter.Velmora",
                                      "14:30:00 half.Velmora", "14:30:00 five.Velmora"}));
}

// Nothing ticks between 10:30:00 and 11:30:00. At 11:30 the quarter, half and five lists are due
// anyway, and the hour list also runs although 11:30 is not a full hour.
TEST_F(MinuteListsTest, AListStillRunsAnHourAfterItsLastRunWhenEveryTickBetweenWasMissed) {
  clock.Set(10, 29, 30);
  Triggers().Startup();
  RunUntil(10, 30, 0);
  launcher.started.clear();
  clock.Set(11, 30, 0);  // the machine slept through the hour
  Triggers().ScheduleTick();
  EXPECT_EQ(launcher.started, (Starts{"11:30:00 hour.Velmora", "11:30:00 quarter.Velmora", "11:30:00 half.Velmora",
                                      "11:30:00 five.Velmora"}));
}

// At 10:20 only the five-minute list is due: one existing script and one missing one. The expected
// hook calls for that tick are one Running picture, two Normal pictures and two process-events
// requests.
TEST_F(MinuteListsTest, EachStartShowsTheRunningPictureAndLetsTheWindowRepaint) {
  clock.Set(10, 19, 59);
  Triggers().Startup();
  pictures.clear();
  processed = 0;
  clock.Set(10, 20, 0);
  Triggers().ScheduleTick();
  EXPECT_EQ(pictures, (std::vector<TrayPicture>{TrayPicture::Running, TrayPicture::Normal, TrayPicture::Normal}));
  EXPECT_EQ(processed, 2);
}

// Each process-events request ticks again from inside the running tick. The expected starts show
// that each due list still runs exactly once.
TEST_F(MinuteListsTest, ATickDuringAStartIsSkippedRatherThanReentered) {
  // The window processes messages between starts, which may deliver the next tick.
  int nested = 0;
  std::unique_ptr<TScheduleTriggers> triggers;
  // The lambda captures triggers by reference, so it reaches the object this same statement
  // creates.
  triggers = std::make_unique<TScheduleTriggers>(schedule, clock, launcher, TriggerHooks{{}, [&] {
                                                   ++nested;
                                                   triggers->ScheduleTick();
                                                 },
                                                                                         {}});
  clock.Set(10, 29, 59);
  triggers->Startup();
  clock.Set(10, 30, 0);
  triggers->ScheduleTick();
  EXPECT_EQ(nested, 6);
  EXPECT_EQ(launcher.started,
            (Starts{"10:30:00 quarter.Velmora", "10:30:00 half.Velmora", "10:30:00 five.Velmora"}));
}

// Of these lines, the missing script is skipped silently, hour 24 never fires, "x|5|" is reported,
// and the two-part "7|6" is left out. The second round moves to the next day and stays suspended
// through 07:05, after which the 07:05 entry does not catch up.
TEST_F(TriggersTest, AnExactEntryRunsOnceInItsMinuteAndNotWhileSuspended) {
  WriteList(kSectionExact, {"7|5|" + Script("seven.Velmora"), "7|5|" + File("missing.Velmora"),
                            "24|5|" + Script("never.Velmora"), "x|5|" + Script("bad.Velmora"), "7|6",
                            "7|6|" + Script("later.Velmora")});
  clock.Set(7, 4, 58);
  Triggers().Startup();
  RunUntil(7, 6, 0);
  EXPECT_EQ(launcher.started, (Starts{"07:05:00 seven.Velmora", "07:06:00 later.Velmora"}));
  // The two bad lines are reported, each at every due minute; the window shows each once.
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems.front().find("x|5|"), std::string::npos);

  launcher.started.clear();
  clock.Set(2026, 3, 16, 7, 4, 58);
  Triggers().SetSuspended(true);
  RunUntil(7, 5, 30);
  Triggers().SetSuspended(false);
  RunUntil(7, 6, 0);
  EXPECT_EQ(launcher.started, (Starts{"07:06:00 later.Velmora"}));
}

class StartStopTest : public TriggersTest {
 protected:
  void SetUp() override {
    WriteList(kSectionAppStart, {Script("first.Velmora"), File("gone.Velmora"), Script("second.Velmora")});
    WriteList(kSectionAppStop, {Script("stop.Velmora")});
  }
};

// The clock stays at its default 10:15:20, and the missing middle script is skipped. Shutdown
// changes no picture, stores Suspended=0 and External=1.
TEST_F(StartStopTest, StartupRunsTheStartListInOrderAndShutdownTheStopList) {
  Triggers().Startup();
  EXPECT_EQ(launcher.started, (Starts{"10:15:20 first.Velmora", "10:15:20 second.Velmora"}));
  EXPECT_FALSE(Triggers().Suspended());

  launcher.started.clear();
  pictures.clear();
  Triggers().Shutdown();
  EXPECT_EQ(launcher.started, (Starts{"10:15:20 stop.Velmora"}));
  EXPECT_TRUE(pictures.empty());
  EXPECT_EQ(ReadValue(kSectionOptions, kKeySuspended), "0");
  EXPECT_EQ(ReadValue(kSectionOptions, kKeyExternal), "1");
}

// Suspended=1 stored at exit carries into the next instance. That instance starts suspended, runs
// no start list and shows the suspended picture.
TEST_F(StartStopTest, SuspendedAtExitSkipsTheStopListAndTheNextStartList) {
  Triggers().Startup();
  Triggers().SetSuspended(true);
  launcher.started.clear();
  Triggers().Shutdown();
  EXPECT_TRUE(launcher.started.empty());
  EXPECT_EQ(ReadValue(kSectionOptions, kKeySuspended), "1");

  // Empty process-events and problem hooks are passed, and the triggers run with them.
  TScheduleTriggers next(schedule, clock, launcher, TriggerHooks{[this](TrayPicture p) { pictures.push_back(p); }, {}, {}});
  pictures.clear();
  next.Startup();
  EXPECT_TRUE(next.Suspended());
  EXPECT_TRUE(launcher.started.empty());
  EXPECT_EQ(pictures.back(), TrayPicture::Suspended);
}

// The stored stamp equals the file's current FileAge, so until the test changes the file, ticks
// see no change.
class FileWatchTest : public TriggersTest {
 protected:
  void SetUp() override {
    watched = Script("data.csv");
    SetModified(watched, 2026, 3, 1, 9, 0, 0);
    WriteList(kSectionFile, {watched + "|" + std::to_string(FileAge(watched)) + "|" + Script("import.Velmora")});
  }
  // The stamp is the second field of the first stored File line.
  std::string Stamp() const { return ParseScheduleLine(ReadList(kSectionFile).at(0))->second; }

  std::string watched;
};

// A changed time starts the script once and stores the new stamp, so the next tick with the same
// time starts nothing.
TEST_F(FileWatchTest, AChangedStampStartsTheEntryOnceAndIsStored) {
  Triggers().Startup();
  Triggers().FileTick();
  EXPECT_TRUE(launcher.started.empty());

  SetModified(watched, 2026, 3, 15, 10, 15, 0);
  Triggers().FileTick();
  EXPECT_EQ(launcher.started, (Starts{"10:15:20 import.Velmora"}));
  EXPECT_EQ(Stamp(), std::to_string(FileAge(watched)));
  Triggers().FileTick();
  EXPECT_EQ(launcher.started.size(), 1u);

  SetModified(watched, 2026, 3, 15, 10, 16, 0);
  Triggers().FileTick();
  EXPECT_EQ(launcher.started.size(), 2u);
}

// Startup stores the new stamp without starting the script, so the change made while closed never
// runs it.
TEST_F(FileWatchTest, AChangeWhileVeltimerWasClosedIsAbsorbedAtStartup) {
  SetModified(watched, 2026, 3, 14, 22, 0, 0);
  Triggers().Startup();
  EXPECT_EQ(Stamp(), std::to_string(FileAge(watched)));
  Triggers().FileTick();
  EXPECT_TRUE(launcher.started.empty());
}

// A missing watched file and an empty watched path are both skipped. A watched file whose script
// is missing is still handed to the launcher, because its stamp 5 differs.
TEST_F(FileWatchTest, MissingWatchedFilesAreSkippedAndMissingEntriesStillHandedOver) {
  WriteList(kSectionFile, {File("absent.csv") + "|5|" + Script("a.Velmora"), "|5|" + Script("b.Velmora"),
                           watched + "|5|" + File("gone.Velmora")});
  Triggers().FileTick();
  EXPECT_EQ(launcher.started, (Starts{"10:15:20 gone.Velmora"}));
  // A skipped entry's line is written back unchanged, including its old stamp.
  EXPECT_EQ(ReadList(kSectionFile).at(0), File("absent.csv") + "|5|" + File("a.Velmora"));
}

// Startup reports the unparsable stamp once, and the next line's watch still starts its script.
TEST_F(FileWatchTest, ABadStampIsReportedAndTheOtherWatchesStillWork) {
  const std::string other = Script("other.csv");
  WriteList(kSectionFile, {watched + "|nonsense|" + Script("a.Velmora"), other + "|5|" + Script("b.Velmora")});
  Triggers().Startup();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("nonsense"), std::string::npos);
  SetModified(other, 2026, 3, 15, 10, 0, 0);
  Triggers().FileTick();
  EXPECT_EQ(launcher.started, (Starts{"10:15:20 b.Velmora"}));
}

// The new stamp is written before the start. When that write fails, the script is not started, so
// it cannot repeat on every tick. Restoring write permission lets the next tick start it once.
TEST_F(FileWatchTest, AScheduleFileThatCannotBeWrittenStopsTheStartInsteadOfRepeatingIt) {
  // A file without write permission is refused even for the superuser.
  Triggers().Startup();
  SetModified(watched, 2026, 3, 15, 10, 15, 0);
  chmod(schedule.c_str(), 0444);
  Triggers().FileTick();
  Triggers().FileTick();
  EXPECT_TRUE(launcher.started.empty());
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("Cannot write"), std::string::npos);

  chmod(schedule.c_str(), 0644);
  Triggers().FileTick();
  EXPECT_EQ(launcher.started.size(), 1u);
}

// The stored day 14 differs from the 15th, yet Startup runs nothing. The first FileTick runs the
// list, skips the missing script and stores Day=15.
TEST_F(TriggersTest, TheNewDayListRunsOnceWhenTheDayOfTheMonthDiffers) {
  WriteList(kSectionNewDay, {Script("morning.Velmora"), File("gone.Velmora")});
  WriteValue(kSectionHeader, kKeyDay, "14");
  clock.Set(2026, 3, 15, 0, 0, 5);
  Triggers().Startup();
  EXPECT_TRUE(launcher.started.empty());
  Triggers().FileTick();
  EXPECT_EQ(launcher.started, (Starts{"00:00:05 morning.Velmora"}));
  EXPECT_EQ(ReadValue(kSectionHeader, kKeyDay), "15");
  Triggers().FileTick();
  EXPECT_EQ(launcher.started.size(), 1u);

  clock.Set(2026, 3, 16, 0, 0, 1);
  Triggers().FileTick();
  EXPECT_EQ(launcher.started.size(), 2u);
}

// Only the day of the month is compared, so 14 April matches the stored 14.
TEST_F(TriggersTest, TheSameDayOfTheNextMonthIsNotANewDay) {
  WriteList(kSectionNewDay, {Script("morning.Velmora")});
  WriteValue(kSectionHeader, kKeyDay, "14");
  clock.Set(2026, 4, 14, 9, 0, 0);
  Triggers().Startup();
  Triggers().FileTick();
  EXPECT_TRUE(launcher.started.empty());
}

// A file change and a new day during suspension are both acted on at the first FileTick after
// resuming, with the file watch before the new-day list.
TEST_F(TriggersTest, SuspensionStopsFileWatchesAndTheNewDayUntilResumed) {
  const std::string watched = Script("data.csv");
  WriteList(kSectionFile, {watched + "|1|" + Script("import.Velmora")});
  WriteList(kSectionNewDay, {Script("morning.Velmora")});
  WriteValue(kSectionHeader, kKeyDay, "15");
  Triggers().Startup();
  Triggers().SetSuspended(true);
  SetModified(watched, 2026, 3, 15, 10, 0, 0);
  clock.Set(2026, 3, 16, 0, 0, 0);
  Triggers().FileTick();
  EXPECT_TRUE(launcher.started.empty());
  Triggers().SetSuspended(false);
  Triggers().FileTick();
  EXPECT_EQ(launcher.started, (Starts{"00:00:00 import.Velmora", "00:00:00 morning.Velmora"}));
}

// A folder in place of the schedule file makes every tick kind start nothing, and the read failure
// is reported.
TEST_F(TriggersTest, AnUnreadableScheduleFileIsReportedAndNothingStarts) {
  std::filesystem::create_directory(schedule);  // a folder where the file should be
  clock.Set(10, 19, 59);
  Triggers().Startup();
  clock.Set(10, 20, 0);
  Triggers().ScheduleTick();
  Triggers().ExactTick();
  Triggers().FileTick();
  EXPECT_TRUE(launcher.started.empty());
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("Cannot read"), std::string::npos);
}

}  // namespace
}  // namespace velmora::scheduler
