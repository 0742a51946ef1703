// Projects and snippets without a window: categories, stored paths, to-do entries, the
// ".Velbook" and ".Velbit" files.
#include <gtest/gtest.h>

#include <filesystem>

#include "ide/project.h"
#include "ide/snipets.h"
#include "toolkit/core/exceptions.h"
#include "tests/support/temp_dir.h"

namespace velmora::ide {
namespace {

using Lines = std::vector<std::string>;
using velmora::testing::ReadBytes;
using velmora::testing::TempDir;
using velmora::testing::WriteBytes;

// The category follows the extension alone, compared in any letter case; no extension, an unknown
// one and the project's own .Velbook all fall into kOther.
TEST(ProjectRulesTest, FilesGoToTheirCategoryByExtensionInAnyLetterCase) {
  const std::pair<const char*, TProjectCategory> cases[] = {
      {"/p/a.Velmora", TProjectCategory::kScripts},   {"/p/A.VELMORA", TProjectCategory::kScripts},
      {"/p/lib.velpart", TProjectCategory::kIncludes}, {"/p/logo.PNG", TProjectCategory::kImages},
      {"/p/photo.jpeg", TProjectCategory::kImages},    {"/p/old.wmf", TProjectCategory::kImages},
      {"/p/notes.txt", TProjectCategory::kOther},      {"/p/README", TProjectCategory::kOther},
      {"/p/page.html", TProjectCategory::kOther},      {"/p/project.Velbook", TProjectCategory::kOther},
  };
  for (const auto& [file, category] : cases) EXPECT_EQ(CategoryOf(file), category) << file;
  // CategoryInfo gives each category's label and the image its file nodes show.
  EXPECT_STREQ(CategoryInfo(TProjectCategory::kImages).text, "Images");
  EXPECT_EQ(CategoryInfo(TProjectCategory::kIncludes).fileImage, kImageProjectInclude);
}

TEST(ProjectRulesTest, PathsAreStoredRelativeWithinTheSameTopFolderAndInFullOtherwise) {
  const std::string project = "/home/ann/work/demo.Velbook";
  // The stored entry is relative when the file shares its first folder with the project, so a
  // sibling folder takes ../, while a file under /usr is kept in full; ./ and .. are collapsed
  // before either case applies.
  const std::pair<const char*, const char*> stored[] = {
      {"/home/ann/work/main.Velmora", "main.Velmora"},
      {"/home/ann/work/lib/io.Velpart", "lib/io.Velpart"},
      {"/home/ann/shared/common.Velpart", "../shared/common.Velpart"},
      {"/home/ann/work/./lib/../x.png", "x.png"},
      {"/usr/share/pixmaps/logo.png", "/usr/share/pixmaps/logo.png"},
  };
  for (const auto& [full, entry] : stored) {
    EXPECT_EQ(RelativeToProject(project, full), entry) << full;
    // Resolving a stored entry gives back the normalised full path.
    EXPECT_EQ(ResolveInProject(project, entry), std::filesystem::path(full).lexically_normal().string()) << entry;
  }
  // Projects written elsewhere separate folders with "\".
  EXPECT_EQ(ResolveInProject(project, "lib\\io.Velpart"), "/home/ann/work/lib/io.Velpart");
  // An empty entry resolves to empty, not to the project's folder.
  EXPECT_EQ(ResolveInProject(project, ""), "");
}

TEST(ProjectRulesTest, ToDoEntriesRoundTripAndBadOnesAreSkipped) {
  struct Case {
    const char* why;
    TToDo toDo;
    std::string entry;
  };
  // An entry is the mark CHECKED or NOT, then date, title and notes, joined by bars. Decoding
  // splits at the first three bars only, so the notes keep any bars of their own.
  const Case cases[] = {
      {"done", {true, "1/2/2025", "Write tests", "all of them"}, "CHECKED|1/2/2025|Write tests|all of them"},
      {"open, empty notes", {false, "3/4/2025", "Ship", ""}, "NOT|3/4/2025|Ship|"},
      {"a bar in the notes stays in the notes", {false, "d", "t", "a|b|c"}, "NOT|d|t|a|b|c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeToDo(c.toDo), c.entry) << c.why;
    EXPECT_EQ(DecodeToDo(c.entry), c.toDo) << c.why;
  }
  // Line breaks cannot be stored: they become blanks, so nothing after them is lost.
  EXPECT_EQ(EncodeToDo({false, "d", "t", "first\nsecond\r\nthird"}), "NOT|d|t|first second  third");
  // Fewer than four fields gives no entry at all.
  EXPECT_FALSE(DecodeToDo("NOT|d|t").has_value());
  EXPECT_FALSE(DecodeToDo("").has_value());
  EXPECT_FALSE(DecodeToDo("checked|d|t|n")->done) << "only the exact mark counts";
}

TEST(ProjectFileTest, SavingWritesTheFormatAndKeepsOtherSections) {
  TempDir dir;
  const std::string file = dir.File("demo.Velbook");
  // The file starts with a header that must be kept and a stale list of three files.
  WriteBytes(file, "[Header]\r\nName=Demo\r\n\r\n[Files]\r\nCount=3\r\n1=old\r\n2=old\r\n3=old\r\n\r\n");
  TProjectContents contents;
  contents.files = {"main.Velmora", "lib/io.Velpart"};
  contents.toDos = {{true, "1/2/2025", "Write", "tests"}};
  contents.desktop = {"main.Velmora", ""};
  contents.activeTab = 1;
  contents.panelWidth = 300;
  contents.windowWidth = 900;
  contents.windowHeight = 650;
  WriteProject(file, contents);
  // Sections are CRLF lines, each ending in a blank line. Count shrinks to 2 and the stale third
  // entry is gone, the empty desktop entry is written as 2=, and activeTab, panelWidth and the
  // window size become IDX, Panel, Width and Height.
  EXPECT_EQ(ReadBytes(file),
            "[Header]\r\nName=Demo\r\n\r\n"
            "[Files]\r\nCount=2\r\n1=main.Velmora\r\n2=lib/io.Velpart\r\n\r\n"
            "[ToDo]\r\nCount=1\r\n1=CHECKED|1/2/2025|Write|tests\r\n\r\n"
            "[Desktop]\r\nCount=2\r\n1=main.Velmora\r\n2=\r\nIDX=1\r\nPanel=300\r\nWidth=900\r\nHeight=650\r\n\r\n");

  const TProjectContents read = ReadProject(file);
  EXPECT_EQ(read.files, contents.files);
  EXPECT_EQ(read.toDos, contents.toDos);
  EXPECT_EQ(read.desktop, contents.desktop);
  EXPECT_EQ(read.activeTab, 1);
  EXPECT_EQ(read.panelWidth, 300);
  EXPECT_EQ(read.windowWidth, 900);
  EXPECT_EQ(read.windowHeight, 650);
}

TEST(ProjectFileTest, AnEmptyOrForeignFileReadsAsAnEmptyProjectWithDefaults) {
  TempDir dir;
  // Text outside any section and LF-only lines are read past; the to-do entry "broken" is dropped
  // while the next one is kept.
  WriteBytes(dir.File("odd.Velbook"), "not an ini file at all\n\x01\x02\n[ToDo]\nCount=2\n1=broken\n2=NOT|d|t|n\n");
  const TProjectContents read = ReadProject(dir.File("odd.Velbook"));
  EXPECT_EQ(read.files, Lines{});
  EXPECT_EQ(read.toDos, (std::vector<TToDo>{{false, "d", "t", "n"}}));
  // Keys not in the file take the defaults 1000, 265 and 0.
  EXPECT_EQ(read.activeTab, 1000);
  EXPECT_EQ(read.panelWidth, 265);
  EXPECT_EQ(read.windowWidth, 0);
}

TEST(ProjectFileTest, TheHeaderTakesDefaultsForMissingKeysAndWritesBackWhole) {
  TempDir dir;
  const std::string file = dir.File("demo.Velbook");
  // The stored name wins over the default, Cat02 fills subCategory, and keys not stored come from
  // the defaults.
  WriteBytes(file, "[Header]\r\nName=Stored\r\nCat02=Graphics\r\n");
  TProjectHeader defaults{"demo", "", "ann", "ann", "1/1/2025", "1/1/2025", "General", "General", {}};
  TProjectHeader header = ReadProjectHeader(file, defaults);
  EXPECT_EQ(header.name, "Stored");
  EXPECT_EQ(header.createdBy, "ann");
  EXPECT_EQ(header.category, "General");
  EXPECT_EQ(header.subCategory, "Graphics");

  header.description = "A demo";
  header.notes = {"first", "", "third"};
  WriteProjectHeader(file, header);
  EXPECT_EQ(ReadProjectHeader(file, TProjectHeader{}), header);
  // Notes go to their own section, and an empty note is kept as an empty entry.
  EXPECT_NE(ReadBytes(file).find("[HeaderNotes]\r\nCount=3\r\n1=first\r\n2=\r\n3=third\r\n"), std::string::npos);
}

TEST(ProjectFileTest, ANewIncludeHasItsSevenLines) {
  // The header lines carry the file name without its folder, followed by a line of three blanks,
  // two empty lines and the {EOF} marker.
  EXPECT_EQ(NewIncludeLines("/p/lib/io.Velpart", "1/2/2025 10:30", "ann"),
            (Lines{"// Include File : io.Velpart", "// Created On   : 1/2/2025 10:30", "// Created By   : ann", "   ",
                   "", "", "{EOF}"}));
}

TEST(SnipetFileTest, TheListHoldsReadableSnipetsSortedAndSkipsOtherFiles) {
  TempDir dir;
  const std::string folder = dir.File("Snipet");
  // An absent folder lists nothing and is created.
  EXPECT_EQ(ListSnipets(folder, "ann"), std::vector<TSnipetEntry>{});
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the folder is made when missing";

  WriteBytes(folder + "/loop.Velbit", "[Header]\r\nName=loop\r\nCreatedBy=bob\r\n[Content]\r\nCount=0\r\n");
  WriteBytes(folder + "/Banner.VELBIT", "[Content]\r\nCount=1\r\n1=WriteLn('hi');\r\n");
  WriteBytes(folder + "/garbage.Velbit", "\x7f" "ELF\x02\x01\x01 just bytes, no sections");
  WriteBytes(folder + "/empty.Velbit", "");
  WriteBytes(folder + "/notes.txt", "[Header]\r\nName=x\r\n");
  std::filesystem::create_directory(folder + "/sub.Velbit");
  std::filesystem::create_directory(folder + "/deeper");
  WriteBytes(folder + "/deeper/hidden.Velbit", "[Header]\r\nName=x\r\n");

  // Only files directly in the folder with the .Velbit extension, in any case, are listed. Files
  // with no sections or no bytes, other extensions, a folder named like a snippet and files in
  // sub-folders are skipped. Entries are sorted by name, the name comes from the file name when
  // the header has none, and the creator falls back to the given user.
  EXPECT_EQ(ListSnipets(folder, "ann"), (std::vector<TSnipetEntry>{{"Banner", folder + "/Banner.VELBIT", "ann"},
                                                                    {"loop", folder + "/loop.Velbit", "bob"}}));
}

TEST(SnipetFileTest, WritingUpdatesInPlaceAndKeepsOtherSections) {
  TempDir dir;
  const std::string folder = dir.File("Snipet");
  const std::string file = SnipetFileName(folder, "For loop");
  // The snippet name becomes the file name as it is, blanks included, with .Velbit added.
  EXPECT_EQ(file, folder + "/For loop.Velbit");
  WriteSnipet(file, {"For loop", "ann", "1/2/2025", {"for i := 1 to 10 do", "", "  WriteLn(i);"}});
  EXPECT_EQ(ReadBytes(file),
            "[Header]\r\nName=For loop\r\nCreatedBy=ann\r\nCreatedOn=1/2/2025\r\n\r\n"
            "[Content]\r\nCount=3\r\n1=for i := 1 to 10 do\r\n2=\r\n3=  WriteLn(i);\r\n\r\n");

  // A section the program does not know is added by hand; rewriting the snippet must leave it in
  // place.
  WriteBytes(file, ReadBytes(file) + "[Mine]\r\nKeep=yes\r\n");
  WriteSnipet(file, {"For loop", "bob", "3/4/2025", {"x"}});
  const TSnipet read = ReadSnipet(file, {});
  EXPECT_EQ(read, (TSnipet{"For loop", "bob", "3/4/2025", {"x"}}));
  EXPECT_NE(ReadBytes(file).find("[Mine]\r\nKeep=yes"), std::string::npos);

  // A missing file reads as the defaults passed in.
  EXPECT_EQ(ReadSnipet(dir.File("none.Velbit"), {"Untitled_1", "ann", "today", {}}),
            (TSnipet{"Untitled_1", "ann", "today", {}}));
  // "/" is the one character a file name cannot hold; the name must not reach another folder.
  EXPECT_THROW(SnipetFileName(folder, "../escape"), toolkit::EInOutError);
}

TEST(SnipetFileTest, TheTextOfASnipetEndsEveryLineAndReadsBackToTheSameLines) {
  const std::pair<std::string, Lines> cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"", {}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(SnipetLines(text), lines) << text;
  // Only the lines matter here; each one, the last included, ends with LF.
  EXPECT_EQ(SnipetText({"n", "", "", {"begin", "", "end;"}}), "begin\n\nend;\n");
}

}  // namespace
}  // namespace velmora::ide
