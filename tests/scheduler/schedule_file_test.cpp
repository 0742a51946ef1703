/*
 * Tests the schedule file's plain functions. It covers splitting "a|b|c" lines at bars, parsing
 * and joining three-part lines, and loading and saving the nine lists through TBigIniFile. It also
 * covers packing a file's local modification time into the 32-bit date-time word that FileAge
 * returns.
 */
#include "scheduler/schedule_file.h"

#include <gtest/gtest.h>


#include "tests/scheduler/scheduler_support.h"

namespace velmora::scheduler {
namespace {

using testing::ScheduleFixture;
using velmora::testing::ReadBytes;
using velmora::testing::WriteBytes;
using Parts = std::vector<std::string>;

// At most one trailing empty part is dropped, while leading and inner ones stay. So "7|5|" gives
// two parts, "|" gives one empty part, and "" gives none.
TEST(ScheduleLineTest, SplitKeepsInnerAndLeadingEmptyPartsAndDropsATrailingOne) {
  const struct {
    const char* line;
    Parts parts;
  } cases[] = {
      {"/a|123|/b.Velmora", {"/a", "123", "/b.Velmora"}},
      {"7||/b", {"7", "", "/b"}},
      {"|5|/b", {"", "5", "/b"}},
      {"7|5|", {"7", "5"}},
      {"7|5", {"7", "5"}},
      {"a|b|c|d", {"a", "b", "c", "d"}},
      {"", {}},
      {"|", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitAtBars(c.line), c.parts) << c.line;
}

// "7|5|" fails because splitting drops its empty last part, leaving two parts. A fourth part is
// ignored.
TEST(ScheduleLineTest, ALineNeedsThreePartsAndKeepsOnlyTheFirstThree) {
  EXPECT_EQ(ParseScheduleLine("7|5|/x"), (ScheduleLine{"7", "5", "/x"}));
  EXPECT_EQ(ParseScheduleLine("a|b|c|d"), (ScheduleLine{"a", "b", "c"}));
  EXPECT_EQ(ParseScheduleLine("7||/x"), (ScheduleLine{"7", "", "/x"}));
  EXPECT_FALSE(ParseScheduleLine("7|5|"));
  EXPECT_FALSE(ParseScheduleLine("7|5"));
  EXPECT_EQ(JoinScheduleLine({"/a", "1", "/b"}), "/a|1|/b");
}

// Sections are written in this fixed order with CRLF line endings and a blank line after each,
// even when every list is empty.
TEST(ScheduleListsTest, AnEmptyFileSavesAllNineListsWithCountZero) {
  ScheduleFixture fixture;
  {
    inistore::TBigIniFile ini(fixture.schedule);
    ScheduleLists::Load(ini).Save(ini);
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadBytes(fixture.schedule),
            "[Hour]\r\nCount=0\r\n\r\n[Half]\r\nCount=0\r\n\r\n[Quarter]\r\nCount=0\r\n\r\n"
            "[FiveMinute]\r\nCount=0\r\n\r\n[AppStart]\r\nCount=0\r\n\r\n[AppStop]\r\nCount=0\r\n\r\n"
            "[NewDay]\r\nCount=0\r\n\r\n[File]\r\nCount=0\r\n\r\n[Exact]\r\nCount=0\r\n\r\n");
}

// Lines with fewer than three parts are dropped at load, so Exact's Count=3 yields two lines. Save
// rewrites only the nine lists and leaves Options and Fav as they were.
TEST(ScheduleListsTest, LoadReadsEveryListAndSaveDropsShortLinesAndKeepsOtherSections) {
  ScheduleFixture fixture;
  WriteBytes(fixture.schedule,
             "[Options]\nSuspended=1\n[Fav]\nCount=1\n1=/fav.Velmora\n"
             "[Hour]\nCount=2\n1=/h1.Velmora\n2=/h2.exe\n[FiveMinute]\nCount=1\n1=/five.Velmora\n"
             "[File]\nCount=2\n1=/watched|123|/on-change.Velmora\n2=/broken|1\n"
             "[Exact]\nCount=3\n1=7|5|/seven.Velmora\n2=8|0\n3=30|59|/never.Velmora\n");
  inistore::TBigIniFile ini(fixture.schedule);
  ScheduleLists lists = ScheduleLists::Load(ini);
  EXPECT_EQ(lists.hour, (EntryList{"/h1.Velmora", "/h2.exe"}));
  EXPECT_EQ(lists.fiveMinute, (EntryList{"/five.Velmora"}));
  EXPECT_TRUE(lists.half.empty());
  ASSERT_EQ(lists.file.size(), 1u);
  EXPECT_EQ(lists.file[0], (ScheduleLine{"/watched", "123", "/on-change.Velmora"}));
  ASSERT_EQ(lists.exact.size(), 2u);
  EXPECT_EQ(lists.exact[1], (ScheduleLine{"30", "59", "/never.Velmora"}));

  lists.Save(ini);
  ini.UpdateFile();
  EXPECT_EQ(fixture.ReadList(kSectionExact), (EntryList{"7|5|/seven.Velmora", "30|59|/never.Velmora"}));
  EXPECT_EQ(fixture.ReadList(kSectionFile), (EntryList{"/watched|123|/on-change.Velmora"}));
  EXPECT_EQ(fixture.ReadList(kSectionFav), (EntryList{"/fav.Velmora"}));
  EXPECT_EQ(fixture.ReadValue(kSectionOptions, kKeySuspended), "1");
}

// From high bits to low, the word holds year-1980, month, day, hour, minute and seconds/2. For
// 10:15:21 in 2026 this gives 46, 3, 15, 10, 15 and 21/2=10, so 10:15:20 packs to the same word. A
// missing file, a folder and an empty path all give -1.
TEST(FileAgeTest, PacksTheLocalModificationTimeInTwoSecondSteps) {
  ScheduleFixture fixture;
  const std::string file = fixture.Script("watched.txt");
  testing::SetModified(file, 2026, 3, 15, 10, 15, 21);
  const std::int32_t expected = (46 << 25) | (3 << 21) | (15 << 16) | (10 << 11) | (15 << 5) | 10;
  EXPECT_EQ(FileAge(file), expected);
  testing::SetModified(file, 2026, 3, 15, 10, 15, 20);
  EXPECT_EQ(FileAge(file), expected);  // the same two-second step
  EXPECT_EQ(FileAge(fixture.File("missing.txt")), -1);
  EXPECT_EQ(FileAge(fixture.folder.Path().string()), -1);
  EXPECT_EQ(FileAge(""), -1);
}

// 1970 would give year field -10 and is clamped to 0, leaving only month 1 and day 1. 2200 would
// give 220, which does not fit the seven year bits, so it is clamped to 127.
TEST(FileAgeTest, YearsOutsideTheFormAreClamped) {
  std::tm early{};
  early.tm_year = 70;
  early.tm_mon = 0;
  early.tm_mday = 1;
  EXPECT_EQ(PackFileDate(early), (1 << 21) | (1 << 16));
  std::tm late = early;
  late.tm_year = 2200 - 1900;
  EXPECT_EQ(static_cast<std::uint32_t>(PackFileDate(late)) >> 25, 127u);
}

}  // namespace
}  // namespace velmora::scheduler
