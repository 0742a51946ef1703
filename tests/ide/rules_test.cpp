/*
 * Unit tests for the editor rules that need no window: how a script's first line is rewritten from
 * its file name, which extensions open where and which tab image they get, how host message lines
 * become rows, the sort and comment-out text tools, and the persisted recent-file and
 * recent-project lists. The recent-list test also reads the settings file back through the INI
 * store, so it checks the on-disk layout as well as the API.
 */
#include <gtest/gtest.h>

#include "ide/recent_lists.h"
#include "ide/source_rules.h"
#include "inistore/bigini.h"
#include "tests/support/temp_dir.h"

namespace velmora::ide {
namespace {

using Lines = std::vector<std::string>;

// AdjustFirstLine works in place on a TStringList, so the helper copies the input in, runs it and
// copies the list back out as a plain vector that EXPECT_EQ can compare.
Lines Adjusted(const Lines& input, const std::string& fileName) {
  toolkit::TStringList lines;
  for (const std::string& line : input) lines.Add(line);
  AdjustFirstLine(lines, fileName);
  Lines out;
  for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Strings(i));
  return out;
}

TEST(FirstLineTest, ScriptsGetTheirProgramLineIncludesLoseUnitAndProgramLines) {
  struct Case {
    const char* why;
    std::string fileName;
    Lines input;
    Lines expected;
  };
  // Program names keep only the letters of the base name: "my-first script" gives "myfirstscript"
  // and "a_b,c*d" gives "abcd". The word match is case-sensitive, so "Program Old;" stays. A
  // comment that contains "unit" is still replaced. Includes drop lines instead of renaming them,
  // and a one-line file is never touched.
  const Case cases[] = {
      {"a unit line becomes the program line, blanks and marks dropped", "/s/my-first script.Velmora",
       {"unit Old;", "begin"}, {"program myfirstscript;", "begin"}},
      {"a comment mentioning community contains unit", "/s/a_b,c*d.VELMORA", {"{ community }", "x"},
       {"program abcd;", "x"}},
      {"an old program line is renamed", "/s/New.Velmora", {"program Old;", "x"}, {"program New;", "x"}},
      {"Program with a capital is not the word program", "/s/New.Velmora", {"Program Old;", "x"},
       {"Program Old;", "x"}},
      {"other first lines stay", "/s/New.Velmora", {"begin", "end."}, {"begin", "end."}},
      {"an include loses a unit line and then a program line", "/s/lib.Velpart",
       {"unit Lib;", "program Lib;", "x"}, {"x"}},
      {"an include keeps other lines", "/s/lib.Velpart", {"procedure P;", "x"}, {"procedure P;", "x"}},
      {"a single line is left alone", "/s/New.Velmora", {"unit Old;"}, {"unit Old;"}},
  };
  // Streaming each case's why text into the failure names the failing row.
  for (const Case& c : cases) EXPECT_EQ(Adjusted(c.input, c.fileName), c.expected) << c.why;
}

// Extensions match in any case, and only the last path part counts, so "/a.Velmora/b" is not an
// editor file. The modified flag takes priority over the extension, and an empty name gets the
// include image.
TEST(OpenRulesTest, ExtensionsDecideWhereAFileOpens) {
  EXPECT_TRUE(IsEditorFile("/a/b.velmora"));
  EXPECT_TRUE(IsEditorFile("B.VelPart"));
  EXPECT_FALSE(IsEditorFile("/a.Velmora/b"));
  EXPECT_TRUE(IsProjectFile("x.VELBOOK"));
  EXPECT_EQ(OpenActionFor("/p/pic.png"), TOpenAction::kDesktop);
  EXPECT_EQ(OpenActionFor("/p/notes.txt"), TOpenAction::kDesktop);
  EXPECT_EQ(OpenActionFor("/p/README"), TOpenAction::kDesktop);
  EXPECT_EQ(OpenActionFor("/p/page.htm"), TOpenAction::kNothing);
  EXPECT_EQ(OpenActionFor("/p/page.HTML"), TOpenAction::kNothing);
  EXPECT_EQ(OpenActionFor("/p/s.Velmora"), TOpenAction::kEditor);
  EXPECT_EQ(TabImage("/p/s.velmora", false), kImageScript);
  EXPECT_EQ(TabImage("/p/s.Velpart", false), kImageInclude);
  EXPECT_EQ(TabImage("", false), kImageInclude);
  EXPECT_EQ(TabImage("/p/s.Velmora", true), kImageModified);
}

// Only the first two bars and the last bar split a line, so "a | b in text" keeps its inner bar. A
// trailing CR is dropped. Blank, whitespace-only and bar-less lines give no row. The images are
// Hint 0, Warning 1, Error 2.
TEST(MessageRowsTest, HostLinesBecomeRowsAndShortLinesAreSkipped) {
  const std::vector<TMessageRow> rows = ParseMessages(
      "1|2| Hint text | Hint\n12|5| Unknown identifier 'x' | Error\n\n  \nnot a message\n"
      "3|4| a | b in text | Warning\r\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].type, "Hint");
  EXPECT_EQ(rows[0].image, 0);
  EXPECT_EQ(rows[1].row, "12");
  EXPECT_EQ(rows[1].col, "5");
  EXPECT_EQ(rows[1].message, "Unknown identifier 'x'");
  EXPECT_EQ(rows[1].type, "Error");
  EXPECT_EQ(rows[1].image, 2);
  EXPECT_EQ(rows[2].message, "a | b in text");
  EXPECT_EQ(rows[2].type, "Warning");
  EXPECT_EQ(rows[2].image, 1);
}

// Sorting ignores case, turns CRLF into LF and ends every line with a newline. CommentOut wraps
// even an empty string in braces.
TEST(TextToolsTest, SortAndCommentOut) {
  EXPECT_EQ(SortLines("beta\nAlpha\ngamma"), "Alpha\nbeta\ngamma\n");
  EXPECT_EQ(SortLines("b\r\na\r\n"), "a\nb\n");
  EXPECT_EQ(CommentOut("x := 1;"), "{x := 1;}");
  EXPECT_EQ(CommentOut(""), "{}");
}

// "  /S/F5.velmora  " is trimmed and matches "/s/f5.Velmora" in any case. The old entry goes and
// the new spelling moves to the top, while the blank entry is ignored. That leaves F5 and f12 down
// to f6, then f4 and f3: ten entries, with f1 and f2 cut off.
TEST(RecentListsTest, AnEntryMovesToTheTopAndTheListKeepsTen) {
  testing::TempDir dir;
  const TRecentLists recent(dir.File("velpad.ini"));
  for (int i = 1; i <= 12; ++i) recent.Add(kFileList, "/s/f" + std::to_string(i) + ".Velmora");
  recent.Add(kFileList, "  /S/F5.velmora  ");
  recent.Add(kFileList, "   ");
  const Lines files = recent.Read(kFileList);
  ASSERT_EQ(files.size(), 10u);
  EXPECT_EQ(files[0], "/S/F5.velmora");
  EXPECT_EQ(files[1], "/s/f12.Velmora");
  EXPECT_EQ(std::count(files.begin(), files.end(), "/s/f5.Velmora"), 0);
  EXPECT_EQ(files[9], "/s/f3.Velmora");

  // The stored list now starts with the .Velbook entry, but RecentFiles skips it. RecentProjects
  // likewise skips the .Velmora entry.
  recent.Add(kFileList, "/p/work.Velbook");
  EXPECT_EQ(recent.RecentFiles().front(), "/S/F5.velmora");
  recent.Add(kProjectList, "/p/work.Velbook");
  recent.Add(kProjectList, "/p/stray.Velmora");
  EXPECT_EQ(recent.RecentProjects(), Lines{"/p/work.Velbook"});

  // The file is the INI store's list form, which other tools can read.
  const inistore::TBigIniFile ini(dir.File("velpad.ini"));
  // The list is stored in section FileMRU as a Count key plus keys numbered from 1, newest first.
  EXPECT_EQ(ini.ReadString("FileMRU", "Count", ""), "10");
  EXPECT_EQ(ini.ReadString("FileMRU", "1", ""), "/p/work.Velbook");
}

TEST(RecentListsTest, ASettingsFileThatCannotBeWrittenRaises) {
  testing::TempDir dir;
  // The folder is never created, so the first write must fail.
  const TRecentLists recent(dir.File("missing-folder/velpad.ini"));
  EXPECT_THROW(recent.Add(kFileList, "/s/a.Velmora"), toolkit::EInOutError);
}

}  // namespace
}  // namespace velmora::ide
