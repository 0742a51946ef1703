/*
 * Tests TBigIniFile, an INI store that loads a whole file into sections of lines and writes it
 * back in CR LF form. They cover which lines loading keeps or drops, how key and section lookups
 * ignore case, and how writes replace, append or remove lines and cut texts to 255 characters.
 * They also check that lines which would not read back are refused. UpdateFile, SetFileName and
 * the destructor write only a modified store, keep the old file when writing fails and retry
 * later. Helpers dump the store as LF-joined text, list sections, and backdate or read file time
 * stamps.
 */
#include "inistore/bigini.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace velmora::inistore {
namespace {

using testing::ModeOf;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using toolkit::EConvertError;
using toolkit::EInOutError;

using Lines = std::vector<std::string>;

// Copies a TStrings into a vector so that gtest can compare and print it.
Lines LinesOf(const TStrings& list) {
  Lines lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

// The store in its written form, one line per line, LF-separated for readable cases.
std::string Dump(const TBigIniFile& ini) {
  TStringList lines;
  ini.GetStrings(lines);
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) text += lines.Strings(i) + "\n";
  return text;
}

Lines Sections(const TBigIniFile& ini) {
  TStringList names;
  ini.ReadSections(names);
  return LinesOf(names);
}

timespec ModificationTime(const std::string& path) {
  struct stat info {};
  // Only tv_sec of the result is compared against the backdated value.
  stat(path.c_str(), &info);
  return info.st_mtim;
}

// Puts a file's time stamp well in the past, so that any rewrite would show.
void Backdate(const std::string& path) {
  // Access and modification times are both set; the relative path is resolved against the current
  // directory.
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class IniFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<TBigIniFile> Open(const std::string& contents) {
    // Every call rewrites the fixture's single file before loading it.
    WriteBytes(path_, contents);
    return std::make_unique<TBigIniFile>(path_);
  }

  TempDir dir_;
  // Declared after dir_, so the temporary directory is constructed before File is called on it.
  const std::string path_ = dir_.File("test.ini");
};

TEST_F(IniFileTest, LoadingKeepsSectionLinesAndDropsWhatTheFormDoesNotHold) {
  // A 300-character line, "k=" plus 298 x's, which loading cuts to its first 255 characters.
  const std::string line300 = "k=" + std::string(298, 'x');
  struct Case {
    const char* what;
    std::string file;
    std::string dump;
  };
  const Case cases[] = {
      {"lines before the first header", "orphan=1\n; note\n[a]\nk=v\n", "[a]\nk=v\n\n"},
      {"duplicate headers differing in case", "[Main]\na=1\n[other]\nx=1\n[MAIN]\nb=2\na=9\n",
       "[Main]\na=1\n\n[other]\nx=1\n\n"},
      {"comments and lines without = in place", "[a]\n;c1\nk=1\nplain\n# c2\n", "[a]\n;c1\nk=1\nplain\n# c2\n\n"},
      {"a header with a comment is a line", "[a]\nk=1\n[b] ; note\nm=2\n", "[a]\nk=1\n[b] ; note\nm=2\n\n"},
      {"an indented header is a line", "[a]\n [b]\nm=2\n", "[a]\n [b]\nm=2\n\n"},
      {"brackets alone", "[a]\n[\n]\n", "[a]\n[\n]\n\n"},
      {"the empty name", "[]\nk=v\n", "[]\nk=v\n\n"},
      {"empty and Ctrl-Z lines", "[a]\n\n\x1A\nk=v\n\x1A\x1A\n\n", "[a]\nk=v\n\x1A\x1A\n\n"},
      {"CR, LF and CR LF line ends", "[a]\rk=1\r\n[b]\nm=2", "[a]\nk=1\n\n[b]\nm=2\n\n"},
      {"a byte order mark", "\xEF\xBB\xBF[a]\nk=v\n", "[a]\nk=v\n\n"},
      {"nothing trimmed", "[ a ]\n k = v \n", "[ a ]\n k = v \n\n"},
      {"a long line keeps 255 characters", "[a]\n" + line300 + "\nnext=1\n",
       "[a]\n" + line300.substr(0, 255) + "\nnext=1\n\n"},
      {"a section without lines is not written", "[empty]\n[b]\nk=v\n", "[b]\nk=v\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ini = Open(c.file);
    EXPECT_EQ(Dump(*ini), c.dump);
    // Loading never counts as a change, even when lines were dropped.
    EXPECT_FALSE(ini->Modified());
  }
}

TEST_F(IniFileTest, DuplicateSectionsKeepTheFirstAndAreNotRewrittenAlone) {
  const std::string file = "[Main]\na=1\n[MAIN]\nb=2\n";
  WriteBytes(path_, file);
  Backdate(path_);
  {
    TBigIniFile ini(path_);
    EXPECT_EQ(Sections(ini), (Lines{"Main"}));
    EXPECT_EQ(ini.ReadString("main", "a", "-"), "1");
    // The key exists only under the second header, which loading discarded.
    EXPECT_EQ(ini.ReadString("MAIN", "b", "-"), "-");  // only under the dropped duplicate
  }
  // The store was not modified, so destroying it left the file's bytes and time stamp untouched.
  EXPECT_EQ(ReadBytes(path_), file);
  EXPECT_EQ(ModificationTime(path_).tv_sec, 1000000000);
}

TEST_F(IniFileTest, WrittenFileHasCrLfLinesAndOneEmptyLineAfterEachSection) {
  {
    // The stray line and the empty lines in [a] were dropped at load time. The written file
    // therefore differs from the loaded one even in [a].
    auto ini = Open("stray\n[a]\n\n\nk=v\n;comment\n[gone]\nx=1\n");
    ini->DeleteKey("gone", "x");  // the section loses its last line and its header
    ini->WriteString("new", "n", "1");
  }
  EXPECT_EQ(ReadBytes(path_), "[a]\r\nk=v\r\n;comment\r\n\r\n[new]\r\nn=1\r\n\r\n");
}

TEST_F(IniFileTest, ReadStringMatchesKeysIgnoringCaseAndTakesAllAfterTheFirstEquals) {
  auto ini = Open(
      "[Sec]\n;Key=commented out\nplain\nKey=Value\nkey=second\n k = spaced \nurl=a=b\nempty=\n"
      "Key10=ten\nKey1=one\n@x=at\ns\xC5\xBF=long s\n"
      "[\xC3\x84nderung]\n\xC3\x9C" "ber=1\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"Sec", "Key", "Value"},  // not the comment above it
      {"SEC", "KEY", "Value"},  // the first line of the key wins
      {"sec", " k ", " spaced "},
      {"sec", "k", "default"},
      {"sec", "url", "a=b"},
      {"sec", "empty", ""},
      {"sec", "plain", "default"},  // a line without "=" is never a key
      {"sec", "KEY1", "one"},       // not the longer key before it
      {"sec", "`x", "default"},     // only letters have a case
      {"sec", "url=a", "default"},  // the line's key ends at its first "="
      {"sec", "SS", "long s"},      // a long s folds to s
      {"missing", "Key", "default"},
      {"\xC3\xA4nderung", "\xC3\xBC" "BER", "1"},  // UTF-8 letters ignore case too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini->ReadString(c.section, c.key, "default"), c.value);
  }
  // A default longer than 255 characters is cut like any stored text.
  EXPECT_EQ(ini->ReadString("sec", "missing", std::string(300, 'd')), std::string(255, 'd'));
  EXPECT_FALSE(ini->Modified());
}

TEST_F(IniFileTest, SectionLookupFindsEverySectionFromAnyStart) {
  std::string file;
  for (int s = 0; s < 7; ++s) file += "[s" + std::to_string(s) + "]\nk=" + std::to_string(s) + "\n";
  auto ini = Open(file);
  // Lookups run forward, backward and repeat the same section, so each section must be found
  // whichever was found last.
  for (const char* s : {"3", "3", "6", "0", "5", "1", "1", "4", "2", "6"}) {
    EXPECT_EQ(ini->ReadString(std::string("S") + s, "K", ""), s);
  }
  ini->EraseSection("s6");
  ini->EraseSection("s0");
  EXPECT_EQ(ini->ReadString("s5", "k", ""), "5");
  EXPECT_EQ(ini->ReadString("s6", "k", "none"), "none");
}

TEST_F(IniFileTest, WriteStringAppendsSetsOrLeavesLinesAndTracksModified) {
  auto ini = Open("[a]\nk=1\n;note\n[b]\nx=1\n");
  ini->WriteString("a", "k", "1");
  EXPECT_FALSE(ini->Modified());  // same value, same line
  ini->WriteString("A", "new", "2");
  EXPECT_TRUE(ini->Modified());
  ini->WriteString("c", "first", "3");
  ini->WriteString("a", "K", "1");  // the key in other case replaces the line
  // The new key is appended after the section's last line, the comment included. The new section
  // goes at the end, and the key written in other case replaced the line with its own spelling.
  EXPECT_EQ(Dump(*ini), "[a]\nK=1\n;note\nnew=2\n\n[b]\nx=1\n\n[c]\nfirst=3\n\n");
}

TEST_F(IniFileTest, UnchangedStoreLeavesTheFileAndItsTimeStampAlone) {
  // The blank line inside [a] would be dropped by any rewrite, so the unchanged bytes prove that
  // no write happened.
  WriteBytes(path_, "[a]\n\nk=1\n");  // not in the written form, so a rewrite would show
  Backdate(path_);
  {
    TBigIniFile ini(path_);
    ini.WriteString("a", "k", "1");
    ini.WriteInteger("A", "k", 1);
    ini.ReadString("a", "missing", "");
    ini.DeleteKey("nowhere", "k");  // adds an empty section, which is no change
    ini.EraseSection("nowhere2");
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadBytes(path_), "[a]\n\nk=1\n");
  EXPECT_EQ(ModificationTime(path_).tv_sec, 1000000000);
}

TEST_F(IniFileTest, EmptyKeyErasesTheSectionAndAllEmptyFlushes) {
  auto ini = Open("[a]\nk=1\n[b]\nm=2\n");
  // An empty key erases the whole section whatever value is given.
  ini->WriteString("a", "", "ignored");
  EXPECT_EQ(Sections(*ini), (Lines{"b"}));
  // With all three texts empty, WriteString writes the store to disk, so Modified is false and the
  // file is already in written form.
  ini->WriteString("", "", "");
  EXPECT_FALSE(ini->Modified());
  EXPECT_EQ(ReadBytes(path_), "[b]\r\nm=2\r\n\r\n");
}

TEST_F(IniFileTest, LongTextsAreCutTo255Characters) {
  auto ini = Open("");
  const std::string longValue(300, 'v');
  ini->WriteString("s", "key", longValue);
  // "key=" takes 4 of the 255 characters, leaving 251 for the value.
  EXPECT_EQ(ini->ReadString("s", "key", ""), longValue.substr(0, 251));  // "key=" and 251 characters
  const std::string longSection(300, 's');
  // A 253-character name plus its two brackets fills a 255-character header exactly.
  ini->WriteString(std::string(253, 's'), "k", "v");
  EXPECT_EQ(ini->ReadString(longSection, "k", ""), "");  // cut to 255, which is another name
  EXPECT_EQ(ini->ReadString(std::string(253, 's'), "k", ""), "v");
  ini->UpdateFile();
  TBigIniFile reread(path_);
  EXPECT_EQ(reread.ReadString("s", "key", ""), longValue.substr(0, 251));
  EXPECT_EQ(reread.ReadString(std::string(253, 's'), "k", ""), "v");
}

TEST_F(IniFileTest, ReadIntegerAndReadBoolFallBackToTheDefault) {
  auto ini = Open(
      "[n]\nhex1=0x1F\nhex2=0X1f\nhex3=$1F\nword=yes\nempty=\nneg=-5\nblank= 12\ntrail=12 \n"
      "two=2\nzero=0\nbare=0x\nbig=99999999999\n");
  struct Case {
    const char* key;
    std::int32_t integer;  // with default -1
    bool boolean;          // with default true
  };
  const Case cases[] = {
      {"hex1", 31, true},  {"hex2", 31, true},    {"hex3", 31, true},   {"word", -1, true},
      {"empty", -1, true}, {"missing", -1, true}, {"neg", -5, true},    {"blank", 12, true},
      {"trail", -1, true}, {"two", 2, true},      {"zero", 0, false},   {"bare", -1, true},
      {"big", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini->ReadInteger("n", c.key, -1), c.integer);
    EXPECT_EQ(ini->ReadBool("n", c.key, true), c.boolean);
  }
  EXPECT_FALSE(ini->ReadBool("n", "word", false));

  ini->WriteInteger("n", "i", -42);
  ini->WriteBool("n", "t", true);
  ini->WriteBool("n", "f", false);
  // Integers are written in decimal and booleans as 1 or 0.
  EXPECT_EQ(ini->ReadString("n", "i", ""), "-42");
  EXPECT_EQ(ini->ReadString("n", "t", ""), "1");
  EXPECT_EQ(ini->ReadString("n", "f", ""), "0");
}

TEST_F(IniFileTest, SectionReadsAppendAndReadSectionsReplaces) {
  auto ini = Open("[a]\nk=1\nplain\n=v\n[b]\n[c]\nx=y\n");
  TStringList list;
  list.Add("kept");
  ini->ReadSection("A", list);
  // ReadSection appends one name per line. The line without "=" and the line "=v" both contribute
  // an empty name.
  EXPECT_EQ(LinesOf(list), (Lines{"kept", "k", "", ""}));
  ini->ReadSectionValues("a", list);
  ini->ReadSectionValues("missing", list);
  EXPECT_EQ(LinesOf(list), (Lines{"kept", "k", "", "", "k=1", "plain", "=v"}));
  // Unlike the two calls before it, ReadSections clears the list first.
  ini->ReadSections(list);
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "c"}));  // the section without lines too
}

TEST_F(IniFileTest, EraseAndDeleteRemoveLinesAndEmptySectionsDisappear) {
  auto ini = Open("[a]\nk=1\nk=2\n[b]\nx=1\n[c]\ny=1\n");
  ini->DeleteKey("a", "K");
  EXPECT_EQ(ini->ReadString("a", "k", ""), "2");  // only the first line of the key goes
  ini->DeleteKey("b", "x");
  // EraseSection matches the name regardless of case; erasing a missing section does nothing.
  ini->EraseSection("C");
  ini->EraseSection("missing");
  EXPECT_EQ(Sections(*ini), (Lines{"a", "b"}));
  // [b] lost its only line and vanished with it.
  EXPECT_EQ(Dump(*ini), "[a]\nk=2\n\n");
  ini->UpdateFile();
  EXPECT_EQ(ReadBytes(path_), "[a]\r\nk=2\r\n\r\n");
}

TEST_F(IniFileTest, ColorsAreStoredByNameOrAsEightHexDigits) {
  auto ini = Open("[c]\nold=clBlue\nnum=255\nbad=purpleish\n");
  // Colors with a name are written by name; others as "$" and eight hex digits.
  ini->WriteColor("c", "red", toolkit::clRed);
  ini->WriteColor("c", "odd", 0x123456);
  EXPECT_EQ(ini->ReadString("c", "red", ""), "clRed");
  EXPECT_EQ(ini->ReadString("c", "odd", ""), "$00123456");
  EXPECT_EQ(ini->ReadColor("c", "red", 0), toolkit::clRed);
  EXPECT_EQ(ini->ReadColor("c", "odd", 0), 0x123456);
  EXPECT_EQ(ini->ReadColor("c", "old", 0), toolkit::clBlue);
  EXPECT_EQ(ini->ReadColor("c", "num", 0), 255);
  EXPECT_EQ(ini->ReadColor("c", "missing", 0x010203), 0x010203);
  // Unlike the integer and boolean reads, an unreadable color raises instead of giving the
  // default.
  EXPECT_THROW(ini->ReadColor("c", "bad", 0), EConvertError);
}

TEST_F(IniFileTest, ListsShrinkKeepOtherLinesAndRewriteOnlyWhenChanged) {
  auto ini = Open("[mru]\nCount=5\n;keep me\n1=a\n2=b\n3=c\n4=d\n5=e\nother=x\n");
  TStringList list;
  list.SetCommaText("p,q,r");
  ini->WriteList("mru", list);
  // Count is updated in place, the old numbered lines are removed, other lines keep their places,
  // and the new items are appended.
  EXPECT_EQ(Dump(*ini), "[mru]\nCount=3\n;keep me\nother=x\n1=p\n2=q\n3=r\n\n");
  ini->UpdateFile();

  // Same items under the section name in other case, so nothing changes and the store stays
  // unmodified.
  ini->WriteList("MRU", list);
  EXPECT_FALSE(ini->Modified());

  list.SetStrings(1, "changed");
  ini->WriteList("mru", list);
  EXPECT_TRUE(ini->Modified());

  TStringList read;
  read.Add("already");
  ini->WriteString("mru", "Count", "4");  // item 4 is missing: read as the default
  // ReadList appends Count items to what the list already holds, numbering keys from 1.
  ini->ReadList("mru", read, "dflt");
  EXPECT_EQ(LinesOf(read), (Lines{"already", "p", "changed", "r", "dflt"}));

  list.Clear();
  // An empty list still writes Count=0.
  ini->WriteList("fresh", list);
  EXPECT_EQ(ini->ReadString("fresh", "Count", ""), "0");
}

TEST_F(IniFileTest, AHugeCountInADamagedFileIsHandledQuickly) {
  auto ini = Open("[l]\nCount=2000000000\n1=a\n1=a again\n7=g\n");
  TStringList list;
  list.Add("x");
  ini->WriteList("l", list);
  // Each numbered key loses its first line only, as a DeleteKey per number would do.
  EXPECT_EQ(Dump(*ini), "[l]\nCount=1\n1=x\n\n");
  // Deleting key 1 removed "1=a", and the following "1=a again" became the first line of key 1.
  // That is the line WriteString then replaced with "1=x".
  EXPECT_EQ(ini->ReadString("l", "1", ""), "x");
}

TEST_F(IniFileTest, LinesThatWouldNotReadBackAreRefusedAndChangeNothing) {
  auto ini = Open("[a]\nk=1\n");
  struct Case {
    const char* what;
    std::string section;
    std::string key;
    std::string value;
  };
  const Case cases[] = {
      {"line break in a value", "a", "k", "1\r\n[admin]\r\nrole=root"},
      {"line feed in a key", "a", "k\nx", "1"},
      {"line break in a section", "a\rb", "k", "1"},
      {"= in a key", "a", "a=b", "1"},
      {"key too long for its line", "a", std::string(255, 'k'), "1"},
      {"line reads as a header", "a", "[x", "y]"},
      {"section too long for its header", std::string(254, 's'), "k", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(ini->WriteString(c.section, c.key, c.value), EIniFileException);
  }
  TStringList list;
  // SetText splits at CR too, so the line feed can only be put in afterwards with SetStrings.
  list.SetText("fine\nbroken\rline");  // two CR-separated lines, so a line break must be set by hand
  list.SetStrings(1, "broken\nline");
  EXPECT_THROW(ini->WriteList("a", list), EIniFileException);
  // The list is refused as a whole; the valid first item is not written either.
  EXPECT_FALSE(ini->Modified());
  EXPECT_EQ(Dump(*ini), "[a]\nk=1\n\n");
}

TEST_F(IniFileTest, MissingFileOpensEmptyAndOnlyAWriteCreatesIt) {
  const std::string missing = dir_.File("new.ini");
  {
    TBigIniFile ini(missing);
    EXPECT_EQ(ini.ReadString("a", "k", "d"), "d");
  }
  // Reading alone never creates the file.
  EXPECT_FALSE(std::filesystem::exists(missing));
  {
    TBigIniFile ini(missing);
    ini.WriteString("a", "k", "v");
  }  // the destructor flushes
  EXPECT_EQ(ReadBytes(missing), "[a]\r\nk=v\r\n\r\n");
}

TEST_F(IniFileTest, ReadOnlyTargetRaisesKeepsTheOldFileAndALaterFlushRetries) {
  WriteBytes(path_, "[a]\nk=old\n");
  // The file is made read-only, so replacing it fails with EACCES.
  chmod(path_.c_str(), 0444);
  TBigIniFile ini(path_);
  ini.WriteString("a", "k", "new");
  try {
    ini.UpdateFile();
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_NE(e.Message().find(path_), std::string::npos) << e.Message();
    EXPECT_EQ(e.ErrorCode(), EACCES);
  }
  EXPECT_EQ(ReadBytes(path_), "[a]\nk=old\n");
  // After the failure the change is still pending, so the next UpdateFile tries again.
  EXPECT_TRUE(ini.Modified());

  chmod(path_.c_str(), 0600);
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ReadBytes(path_), "[a]\r\nk=new\r\n\r\n");
  EXPECT_EQ(ModeOf(path_), 0600u);  // the permissions survive the replacement
}

TEST_F(IniFileTest, FailedWriteInAMissingFolderIsRetriedOnceTheFolderExists) {
  const std::string folder = dir_.File("later");
  const std::string path = folder + "/settings.ini";
  TBigIniFile ini(path);
  ini.WriteString("a", "k", "v");
  EXPECT_THROW(ini.UpdateFile(), EInOutError);
  EXPECT_TRUE(ini.Modified());
  // Once the folder exists, the same pending change writes successfully.
  std::filesystem::create_directory(folder);
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(path), "[a]\r\nk=v\r\n\r\n");
}

TEST_F(IniFileTest, AWriteThatFailsPartWayKeepsTheOldContents) {
  WriteBytes(path_, "[a]\nk=old\n");
  TBigIniFile ini(path_);
  // About 200 lines of roughly 110 bytes each, far above the 1024-byte limit set below.
  for (int i = 0; i < 200; ++i) ini.WriteString("bulk", "key" + std::to_string(i), std::string(100, 'v'));

  testing::WithFileSizeLimit(1024, [&] { EXPECT_THROW(ini.UpdateFile(), EInOutError); });

  // The failed write left the existing file intact rather than truncating it.
  EXPECT_EQ(ReadBytes(path_), "[a]\nk=old\n");
  EXPECT_TRUE(ini.Modified());
  ini.UpdateFile();
  EXPECT_EQ(TBigIniFile(path_).ReadString("bulk", "key199", ""), std::string(100, 'v'));
}

TEST_F(IniFileTest, SetFileNameFlushesTheOldFileAndLoadsTheNewOne) {
  const std::string other = dir_.File("other.ini");
  WriteBytes(other, "[o]\nk=other\n");
  auto ini = Open("[a]\nk=1\n");
  ini->WriteString("a", "k", "2");
  // The pending change is written to the old path before the new file is loaded.
  ini->SetFileName(other);
  EXPECT_FALSE(ini->Modified());
  EXPECT_EQ(ReadBytes(path_), "[a]\r\nk=2\r\n\r\n");
  EXPECT_EQ(ini->ReadString("o", "k", ""), "other");
  EXPECT_EQ(ini->ReadString("a", "k", "gone"), "gone");

  // A file that cannot be read leaves a store without file, which can overwrite nothing.
  EXPECT_THROW(ini->SetFileName(dir_.Path().string()), EInOutError);
  EXPECT_EQ(ini->FileName(), "");
  ini->WriteString("x", "y", "z");
  // With no file name, UpdateFile writes nothing to disk but still clears Modified.
  ini->UpdateFile();
  EXPECT_FALSE(ini->Modified());
  // The constructor raises the same error for a path that cannot be read.
  EXPECT_THROW(TBigIniFile{dir_.Path().string()}, EInOutError);
}

}  // namespace
}  // namespace velmora::inistore
