/*
 * Tests the file functions that scripts can call. They cover splitting path names, copying,
 * deleting, renaming and logging single files, listing folders through an extension filter, making
 * and removing folders, FileAge, and the tree operations dirCopy, dirSync and dirMaster. Each
 * fixture works in its own TempDir and installs host services that count processed messages and
 * collect debug lines, so the tests can see that tree operations keep processing messages and
 * report files they cannot copy. Helpers write files with set modification times and read a whole
 * tree back as sorted relative names, which most checks compare against.
 */
#include "library/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/host_services.h"
#include "library/support.h"
#include "tests/library/recording_registrar.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::RecordingRegistrar;
using testing::TempDir;
using testing::WriteBytes;
using Lines = std::vector<std::string>;

// Writes a file, making its folders first.
void Put(const fs::path& path, const std::string& bytes) {
  // Makes any missing parent folders first, so nested names such as "sub/deeper/i.txt" can be
  // written in one call.
  fs::create_directories(path.parent_path());
  WriteBytes(path.string(), bytes);
}

// Sets a file's modification time, in seconds since 1970.
void SetTime(const fs::path& path, time_t seconds) {
  // Sets both the access time and the modification time, with zero nanoseconds; the flag 0 means a
  // symlink is followed.
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void Put(const fs::path& path, const std::string& bytes, time_t modified) {
  Put(path, bytes);
  SetTime(path, modified);
}

time_t TimeOf(const fs::path& path) {
  struct stat info {};
  // The result of stat is not checked; on failure info stays zeroed and 0 is returned.
  stat(path.c_str(), &info);
  return info.st_mtime;
}

// Everything below root, hidden entries included, relative, folders ending in "/".
Lines TreeOf(const fs::path& root) {
  Lines entries;
  // The iterator does not descend into symlinked folders, but is_directory follows links, so a
  // folder link is listed once with a trailing "/".
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    entries.push_back(entry.is_directory() ? relative + "/" : relative);
  }
  // Sorting makes the comparisons independent of the order in which the directory lists its
  // entries.
  std::sort(entries.begin(), entries.end());
  return entries;
}

class FileFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first callback counts calls to process messages and the second collects debug lines;
    // TearDown installs empty services so that nothing later calls into a destroyed fixture.
    SetHostServices({[this] { ++messages_processed_; }, [this](const std::string& line) { debug_.push_back(line); }});
  }
  void TearDown() override { SetHostServices({}); }

  fs::path Path(const std::string& relative) const { return dir_.Path() / relative; }
  // The string form of Path, which is what the library functions take.
  std::string P(const std::string& relative) const { return Path(relative).string(); }

  TempDir dir_;
  int messages_processed_ = 0;
  Lines debug_;
};

TEST(FileFunctions, TableDeclaresEachFunctionWithItsSignature) {
  RecordingRegistrar registrar;
  RegisterFileFunctions(registrar);
  testing::ExpectFaithfulTable(
      registrar, {"fileExists", "FileExistsUTF8", "fileCopy", "fileDelete", "fileRename", "fileLog", "fileList",
                  "dirCreate", "dirForce", "dirRemove", "dirCopy", "dirSync", "dirMaster", "ExtractFilePath",
                  "ExtractFileDir", "ExtractFileName", "ExtractFileExt", "ExtractFileDrive", "ExtractShortPathName",
                  "ChangeFileExt"});
  // FileExistsUTF8 is registered as the very same function as fileExists.
  EXPECT_EQ(registrar.Get<bool (*)(const std::string&)>("FileExistsUTF8"), &fileExists);
}

// ---- Path names ------------------------------------------------------------------------------

TEST(FileFunctions, PathNamePartsByScriptName) {
  RecordingRegistrar registrar;
  // Functions are fetched from the registrar by their script names, so each case also checks the
  // binding. Both "\" and "/" end a folder, a "C:" drive counts only at the start, ExtractFileDir
  // keeps a root delimiter, and "\\server\share" counts as a drive.
  RegisterFileFunctions(registrar);
  const struct {
    const char* function;
    std::string path;
    std::string expected;
  } cases[] = {
      {"ExtractFilePath", "/home/anna/notes.txt", "/home/anna/"},
      {"ExtractFilePath", "C:\\data\\notes.txt", "C:\\data\\"},
      {"ExtractFilePath", "C:notes.txt", "C:"},
      {"ExtractFilePath", "notes.txt", ""},
      {"ExtractFilePath", "/home/anna/report 10:30.txt", "/home/anna/"},  // a colon inside a name is no drive
      {"ExtractFileDir", "/home/anna/notes.txt", "/home/anna"},
      {"ExtractFileDir", "/notes.txt", "/"},
      {"ExtractFileDir", "C:\\notes.txt", "C:\\"},
      {"ExtractFileDir", "a//b", "a//"},
      {"ExtractFileDir", "notes.txt", ""},
      {"ExtractFileName", "/home/anna/notes.txt", "notes.txt"},
      {"ExtractFileName", "mixed\\delimiters/name", "name"},
      {"ExtractFileName", "C:name", "name"},
      {"ExtractFileName", "plain", "plain"},
      {"ExtractFileName", "/home/anna/report 10:30.txt", "report 10:30.txt"},
      {"ExtractFileExt", "/home/anna/notes.txt", ".txt"},
      {"ExtractFileExt", "name.tar.gz", ".gz"},
      {"ExtractFileExt", "/home/anna/.bashrc", ""},
      {"ExtractFileExt", "/dir.d/name", ""},
      {"ExtractFileExt", "name.", "."},
      {"ExtractFileDrive", "C:\\data", "C:"},
      {"ExtractFileDrive", "\\\\server\\share\\dir\\file", "\\\\server\\share"},
      {"ExtractFileDrive", "//server/share", "//server/share"},
      {"ExtractFileDrive", "/home/anna", ""},
  };
  for (const auto& c : cases) {
    auto function = registrar.Get<std::string (*)(const std::string&)>(c.function);
    EXPECT_EQ(function(c.path), c.expected) << c.function << "(" << c.path << ")";
  }
}

TEST(FileFunctions, ChangeFileExtReplacesOnlyTheLastExtension) {
  const struct {
    std::string name, ext, expected;
  } cases[] = {
      {"name.tar.gz", ".zip", "name.tar.zip"},
      {".bashrc", ".bak", ".bashrc.bak"},
      {"/dir.d/name", ".txt", "/dir.d/name.txt"},
      {"notes.txt", "", "notes"},
      {"notes", ".txt", "notes.txt"},
  };
  // Only the part from the last dot of the name itself is replaced: a leading dot belongs to the
  // name, a dot in a folder does not count, and an empty ext removes the extension.
  for (const auto& c : cases) EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.expected) << c.name;
}

TEST_F(FileFunctionsTest, ShortPathNameIsTheCanonicalPathOfWhatExists) {
  Put(Path("a/b.txt"), "x");
  fs::create_directory_symlink(Path("a"), Path("link"));
  // The link, ".." and "." are resolved to the real path; a missing path and an empty string both
  // give "".
  EXPECT_EQ(ExtractShortPathName(P("link/../a/./b.txt")), fs::canonical(Path("a/b.txt")).string());
  EXPECT_EQ(ExtractShortPathName(P("missing")), "");
  EXPECT_EQ(ExtractShortPathName(""), "");
}

// ---- Files -----------------------------------------------------------------------------------

TEST_F(FileFunctionsTest, FileExistsIsForFilesOnly) {
  Put(Path("f"), "x");
  EXPECT_TRUE(fileExists(P("f")));
  // A folder, a missing name and an empty name all give false.
  EXPECT_FALSE(fileExists(dir_.Path().string()));
  EXPECT_FALSE(fileExists(P("missing")));
  EXPECT_FALSE(fileExists(""));
}

TEST_F(FileFunctionsTest, FileCopyCopiesEveryByteAndReplacesTheTarget) {
  std::string bytes(200000, '\0');
  // Every byte is i * 7 cut to one byte, so a dropped, repeated or reordered chunk would change
  // the contents.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  Put(Path("src"), bytes);
  Put(Path("dst"), "old contents");
  SetTime(Path("src"), 1000000000);
  // With false, the copy gets a fresh modification time, later than the source's.
  EXPECT_TRUE(fileCopy(P("src"), P("dst"), false));
  EXPECT_EQ(ReadBytes(P("dst")), bytes);
  EXPECT_GT(TimeOf(Path("dst")), 1000000000);

  // With true, the source's modification time is carried over to the copy.
  EXPECT_TRUE(fileCopy(P("src"), P("kept time"), true));
  EXPECT_EQ(TimeOf(Path("kept time")), 1000000000);
  // The copy must leave no temporary files next to the target.
  EXPECT_EQ(TreeOf(dir_.Path()), (Lines{"dst", "kept time", "src"}));  // no temporary files left
}

TEST_F(FileFunctionsTest, FileCopyRefusesWhatItCannotDo) {
  Put(Path("src"), "source");
  Put(Path("readonly"), "protected");
  // The read-only target, a folder and a FIFO give cases the copy must refuse without changing
  // anything.
  chmod(P("readonly").c_str(), 0444);
  fs::create_directory(Path("folder"));
  mkfifo(P("pipe").c_str(), 0644);

  EXPECT_FALSE(fileCopy(P("missing"), P("new"), false));
  EXPECT_FALSE(fileCopy(P("src"), P("no folder/new"), false));
  EXPECT_FALSE(fileCopy(P("src"), P("folder"), false));
  EXPECT_FALSE(fileCopy(P("src"), P("readonly"), false));
  EXPECT_FALSE(fileCopy(P("folder"), P("new"), false));
  EXPECT_FALSE(fileCopy(P("pipe"), P("new"), false));  // no writer: it must not wait for one
  EXPECT_FALSE(fileCopy(P("src"), "/dev/null", false));  // never replaces a device
  EXPECT_FALSE(fileCopy("", P("new"), false));
  EXPECT_EQ(ReadBytes(P("readonly")), "protected");
  // None of the refused copies may have created "new".
  EXPECT_FALSE(fs::exists(Path("new")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(FileFunctionsTest, FileCopyThatFailsPartWayKeepsTheOldTarget) {
  Put(Path("big"), std::string(300000, 'n'));
  Put(Path("dst"), "old contents");
  // Under a 100000-byte size limit the 300000-byte copy fails part way; the old target must keep
  // its contents and no partial file may remain.
  testing::WithFileSizeLimit(100000, [&] { EXPECT_FALSE(fileCopy(P("big"), P("dst"), false)); });
  EXPECT_EQ(ReadBytes(P("dst")), "old contents");
  EXPECT_EQ(TreeOf(dir_.Path()), (Lines{"big", "dst"}));
}

TEST_F(FileFunctionsTest, FileCopyOntoItselfOrThroughALink) {
  Put(Path("f"), "same");
  // Copying a file onto itself succeeds and keeps its contents.
  EXPECT_TRUE(fileCopy(P("f"), P("f"), false));
  EXPECT_EQ(ReadBytes(P("f")), "same");

  Put(Path("real"), "old");
  fs::create_symlink(Path("real"), Path("link"));
  // A symlink target is written through, so the real file changes while the link stays a link.
  EXPECT_TRUE(fileCopy(P("f"), P("link"), false));
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(ReadBytes(P("real")), "same");
}

TEST_F(FileFunctionsTest, FileDeleteAndRename) {
  Put(Path("a"), "a");
  Put(Path("b"), "b");
  fs::create_directory(Path("folder"));

  EXPECT_FALSE(fileRename(P("a"), P("b")));  // never replaces
  EXPECT_EQ(ReadBytes(P("b")), "b");
  EXPECT_TRUE(fileRename(P("a"), P("folder/moved")));
  EXPECT_EQ(ReadBytes(P("folder/moved")), "a");
  // "a" was moved into "folder" above, so renaming it again fails.
  EXPECT_FALSE(fileRename(P("a"), P("c")));
  // Folders can be renamed as well as files.
  EXPECT_TRUE(fileRename(P("folder"), P("renamed folder")));

  EXPECT_TRUE(fileDelete(P("b")));
  EXPECT_FALSE(fileExists(P("b")));
  EXPECT_FALSE(fileDelete(P("b")));
  // fileDelete refuses a folder, and the folder is left in place.
  EXPECT_FALSE(fileDelete(P("renamed folder")));
  EXPECT_TRUE(fs::is_directory(Path("renamed folder")));
}

TEST_F(FileFunctionsTest, FileRenameMovesAcrossFileSystems) {
  struct stat here {}, there {};
  // The test is skipped unless /dev/shm is on a different device from the temp folder, because
  // only then does the rename cross file systems.
  if (stat("/dev/shm", &there) != 0 || stat(dir_.Path().c_str(), &here) != 0 || here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  // The process id keeps runs that happen at the same time from using the same name.
  std::string away = "/dev/shm/velmora-move-" + std::to_string(getpid());
  Put(Path("a"), "moving");
  SetTime(Path("a"), 1000000000);
  ASSERT_TRUE(fileRename(P("a"), away));
  EXPECT_EQ(ReadBytes(away), "moving");
  // The move across file systems keeps the modification time.
  EXPECT_EQ(TimeOf(away), 1000000000);
  EXPECT_FALSE(fs::exists(Path("a")));

  Put(Path("taken"), "stays");
  // A move across file systems also refuses an existing target, and the source stays where it was.
  EXPECT_FALSE(fileRename(away, P("taken")));
  EXPECT_EQ(ReadBytes(P("taken")), "stays");
  EXPECT_TRUE(fs::exists(away));
  // Removed here because /dev/shm lies outside the TempDir and is not cleaned up with it.
  fs::remove(away);
}

TEST_F(FileFunctionsTest, FileLogAppendsDatedLinesWithCrLf) {
  fileLog(P("log.txt"), "first");
  std::string text = ReadBytes(P("log.txt"));
  ASSERT_GT(text.size(), std::string(" - first\r\n").size());
  // The line ends in " - " plus the message plus CrLf, after a date stamp.
  EXPECT_EQ(text.substr(text.size() - 10), " - first\r\n");
  // The only line feed is the last character, so a new file holds exactly one line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);  // one line

  WriteBytes(P("old.txt"), "one\ntwo\n");
  fileLog(P("old.txt"), "three");
  text = ReadBytes(P("old.txt"));
  // The existing LF line ends come back as CrLf after the append.
  EXPECT_EQ(text.substr(0, 10), "one\r\ntwo\r\n");
  EXPECT_EQ(text.substr(text.size() - 10), " - three\r\n");

  // A missing folder is not created; logging there throws.
  EXPECT_THROW(fileLog(P("no folder/log.txt"), "lost"), toolkit::Exception);
}

// ---- Listing ---------------------------------------------------------------------------------

class FileListTest : public FileFunctionsTest {
 protected:
  void SetUp() override {
    FileFunctionsTest::SetUp();
    // Hidden files and a hidden folder are included, so the listing can be seen to leave them out.
    for (const char* name : {"a.txt", "b.TXT", "c.text", "d", "e.log", "f.htm", "g.", "sub/h.txt", "sub/deeper/i.txt",
                             ".hidden.txt", ".hidden/j.txt", "z.txt"}) {
      Put(Path(name), "x");
    }
    // A folder link and a file link: the recursive listing does not enter the folder link, but the
    // file link is listed.
    fs::create_directory_symlink(Path("sub"), Path("folder link"));
    fs::create_symlink(Path("a.txt"), Path("file link.txt"));
  }

  // Runs fileList on the temp folder with a list that already holds start, then strips the folder
  // prefix so expectations read as relative names; owned keeps ownership, and list is a plain
  // pointer to the same list.
  Lines List(const std::string& filter, bool recurse, Lines start = {}) {
    auto owned = std::make_unique<TStringList>();
    for (const std::string& line : start) owned->Add(line);
    TStringList* list = owned.get();
    EXPECT_TRUE(fileList(dir_.Path().string(), filter, list, recurse));
    Lines lines = LinesOf(*owned);
    std::string prefix = dir_.Path().string() + "/";
    for (std::string& line : lines) {
      // Lines outside the temp folder, such as the start lines, are left as they are.
      if (line.starts_with(prefix)) line = line.substr(prefix.size());
    }
    return lines;
  }
};

TEST_F(FileListTest, FilterPassesFilesWhoseExtensionOccursInIt) {
  const struct {
    std::string filter;
    bool recurse;
    Lines expected;
  } cases[] = {
      // "g." has the extension ".", which occurs in every filter with a dot.
      {"*.txt", false, {"a.txt", "b.TXT", "file link.txt", "g.", "z.txt"}},
      {"*.*", false, {"a.txt", "b.TXT", "c.text", "d", "e.log", "f.htm", "file link.txt", "g.", "z.txt"}},
      {"*.TXT;*.log", false, {"a.txt", "b.TXT", "e.log", "file link.txt", "g.", "z.txt"}},
      {"*.html", false, {"f.htm", "g."}},  // ".htm" and "." occur in "*.html"
      {"txt", false, {}},
      {"*.txt", true, {"a.txt", "b.TXT", "file link.txt", "g.", "sub/deeper/i.txt", "sub/h.txt", "z.txt"}},
  };
  // The filter is not matched as a pattern: a file passes when its extension, ignoring case,
  // occurs in the filter text, and "*.*" also passes "d", which has no extension. Hidden files
  // never appear, and "txt" passes nothing because it has no dot.
  for (const auto& c : cases) EXPECT_EQ(List(c.filter, c.recurse), c.expected) << c.filter;
}

TEST_F(FileListTest, AppendsToTheListAndToleratesMissingFolders) {
  // Lines already in the list are kept, and new names are added after them.
  EXPECT_EQ(List("*.log", false, {"kept"}), (Lines{"kept", "e.log", "g."}));

  auto owned = std::make_unique<TStringList>();
  TStringList* list = owned.get();
  // A missing folder or an empty folder name counts as success and adds nothing.
  EXPECT_TRUE(fileList(P("missing"), "*.*", list, true));
  EXPECT_TRUE(fileList("", "*.*", list, true));
  EXPECT_EQ(list->Count(), 0);
  TStringList* nil = nullptr;
  // A null list throws instead of returning false.
  EXPECT_THROW(fileList(dir_.Path().string(), "*.*", nil, false), toolkit::Exception);
}

TEST_F(FileListTest, AnErrorWhileListingEmptiesTheList) {
  auto owned = std::make_unique<TStringList>();
  // A sorted list that rejects duplicates makes adding a name that is already there an error.
  owned->SetSorted(true);
  owned->SetDuplicates(toolkit::TDuplicates::dupError);
  TStringList* list = owned.get();

  // Refused in the top folder: the result is false.
  owned->Add(P("b.TXT"));
  EXPECT_FALSE(fileList(dir_.Path().string(), "*.txt", list, false));
  EXPECT_EQ(owned->Count(), 0);

  // Refused in a sub-folder: emptied there, and the top folder's later files still come.
  owned->Add(P("sub/h.txt"));
  EXPECT_TRUE(fileList(dir_.Path().string(), "*.txt", list, true));
  // Everything gathered before the error in "sub" is lost, the top folder's earlier files
  // included; only z.txt, listed after "sub", remains.
  EXPECT_EQ(LinesOf(*owned), Lines{P("z.txt")});
}

// ---- Folders ---------------------------------------------------------------------------------

TEST_F(FileFunctionsTest, CreateForceAndRemoveFolders) {
  // dirCreate makes a single level: it fails for an existing folder, a missing parent and an empty
  // name.
  EXPECT_TRUE(dirCreate(P("one")));
  EXPECT_FALSE(dirCreate(P("one")));
  EXPECT_FALSE(dirCreate(P("missing/two")));
  EXPECT_FALSE(dirCreate(""));

  // dirForce makes every missing level, accepts a trailing "/", and returns true for a folder that
  // already exists.
  EXPECT_TRUE(dirForce(P("x/y/z/")));
  EXPECT_TRUE(fs::is_directory(Path("x/y/z")));
  EXPECT_TRUE(dirForce(P("x/y")));
  Put(Path("file"), "");
  // It fails when part of the path is a file.
  EXPECT_FALSE(dirForce(P("file/below")));
  try {
    // An empty path throws EInOutError with this exact message rather than returning false.
    dirForce("");
    ADD_FAILURE() << "no error";
  } catch (const toolkit::EInOutError& error) {
    EXPECT_EQ(error.Message(), "Cannot create empty directory");
  }

  // dirRemove refuses a folder that is not empty, a missing folder and a file.
  EXPECT_FALSE(dirRemove(P("x/y")));  // not empty
  EXPECT_TRUE(dirRemove(P("x/y/z")));
  EXPECT_FALSE(dirRemove(P("x/y/z")));
  EXPECT_FALSE(dirRemove(P("file")));
}

TEST_F(FileFunctionsTest, FileAgeIsAPackedStampOfTheModificationTime) {
  Put(Path("a"), "");
  Put(Path("b"), "");
  SetTime(Path("a"), 1000000000);
  SetTime(Path("b"), 1000000001);  // the same two-second step
  EXPECT_EQ(FileAge(P("a")), FileAge(P("b")));
  SetTime(Path("b"), 1000000002);
  EXPECT_LT(FileAge(P("a")), FileAge(P("b")));
  // A missing file and a folder both give -1.
  EXPECT_EQ(FileAge(P("missing")), -1);
  EXPECT_EQ(FileAge(dir_.Path().string()), -1);
}

// ---- Tree operations -------------------------------------------------------------------------

class TreeTest : public FileFunctionsTest {
 protected:
  // These members can use P because dir_ belongs to the base class and is built first.
  std::string src_ = P("src");
  std::string dst_ = P("dst");
};

TEST_F(TreeTest, DirCopyCopiesVisibleFilesAndFirstLevelFolders) {
  Put(Path("src/top.txt"), "top");
  Put(Path("src/sub/inner.txt"), "inner");
  Put(Path("src/sub/deep/deeper.txt"), "deeper");
  Put(Path("src/.hidden.txt"), "hidden");
  Put(Path("src/.hidden folder/x.txt"), "hidden");
  fs::create_directories(Path("src/empty first"));
  fs::create_directories(Path("src/sub/empty second"));
  SetTime(Path("src/top.txt"), 1000000000);
  Put(Path("dst/top.txt"), "replaced");
  Put(Path("dst/own.txt"), "kept");

  // dirCopy replaces files in the target and keeps files that only the target has. It leaves
  // hidden files and folders out and copies files at every depth. An empty folder is made only at
  // the first level, as "sub/empty second" is missing from the result.
  dirCopy(src_, dst_);
  EXPECT_EQ(TreeOf(Path("dst")), (Lines{"empty first/", "own.txt", "sub/", "sub/deep/", "sub/deep/deeper.txt",
                                        "sub/inner.txt", "top.txt"}));
  EXPECT_EQ(ReadBytes(P("dst/top.txt")), "top");
  // Copied files keep the source's modification time.
  EXPECT_EQ(TimeOf(Path("dst/top.txt")), 1000000000);
  // A copy with no failures writes no debug line, yet it still processes messages along the way.
  EXPECT_TRUE(debug_.empty());
  EXPECT_GT(messages_processed_, 0);
}

TEST_F(TreeTest, DirCopyReportsFilesItCannotCopy) {
  Put(Path("src/locked.txt"), "new");
  Put(Path("dst/locked.txt"), "old");
  chmod(P("dst/locked.txt").c_str(), 0444);
  dirCopy(src_ + "/", dst_);
  // A trailing "/" on the source root is accepted; the file that cannot be copied is reported as
  // one debug line naming the source and the target.
  EXPECT_EQ(debug_, Lines{"Unable to copy file : " + src_ + "/locked.txt to " + dst_ + "/locked.txt"});
  EXPECT_EQ(ReadBytes(P("dst/locked.txt")), "old");
  // An empty target folder throws EInOutError.
  EXPECT_THROW(dirCopy(src_, ""), toolkit::EInOutError);
}

TEST_F(TreeTest, DirCopyIntoItsOwnSubfolderLeavesThatSubfolderOut) {
  Put(Path("src/a.txt"), "a");
  Put(Path("src/sub/b.txt"), "b");
  // The second run must not copy the backup into itself, so the backup holds only the source's own
  // files.
  for (int run = 0; run < 2; ++run) dirCopy(src_, P("src/sub/backup"));
  EXPECT_EQ(TreeOf(Path("src/sub/backup")), (Lines{"a.txt", "sub/", "sub/b.txt"}));
}

TEST_F(TreeTest, TreeOperationsSwapOnlyTheLeadingRoot) {
  // Relative roots, and a sub-folder whose name ends like the source root's.
  struct CurrentDirectory {
    fs::path saved = fs::current_path();
    ~CurrentDirectory() { fs::current_path(saved); }
  } restore;
  // restore puts the working directory back when the test ends, even on failure, because the roots
  // here are relative.
  fs::current_path(dir_.Path());
  Put("data/olddata/f.txt", "f");
  dirCopy("data", "bak");
  // Paths map by replacing only the leading root, so "data/olddata/f.txt" becomes
  // "bak/olddata/f.txt" and "olddata" keeps its name.
  EXPECT_EQ(TreeOf("bak"), (Lines{"olddata/", "olddata/f.txt"}));
}

TEST_F(TreeTest, DirSyncLetsTheNewestVersionWinBothWays) {
  Put(Path("src/newer here.txt"), "src new", 1000000100);
  Put(Path("dst/newer here.txt"), "dst old", 1000000000);
  Put(Path("src/newer there.txt"), "src old", 1000000000);
  Put(Path("dst/newer there.txt"), "dst new", 1000000100);
  Put(Path("src/same age.txt"), "src same", 1000000000);
  Put(Path("dst/same age.txt"), "dst same", 1000000001);
  Put(Path("src/only source/a.txt"), "a");
  Put(Path("dst/only destination.txt"), "b");
  Put(Path("dst/shared/c.txt"), "c");
  fs::create_directories(Path("src/shared"));
  Put(Path("dst/new folder/deep/d.txt"), "d");  // its folder is not made in the source

  // The newer file wins in either direction and keeps its time. Files one second apart, in the
  // same FileAge step, stay as they are. Files in one tree only are copied to the other. A folder
  // found only in dst is made in src at the first level only, and nothing is deleted.
  dirSync(src_, dst_);
  EXPECT_EQ(ReadBytes(P("dst/newer here.txt")), "src new");
  EXPECT_EQ(ReadBytes(P("src/newer there.txt")), "dst new");
  EXPECT_EQ(TimeOf(Path("src/newer there.txt")), 1000000100);
  EXPECT_EQ(ReadBytes(P("src/same age.txt")), "src same");
  EXPECT_EQ(ReadBytes(P("dst/same age.txt")), "dst same");
  EXPECT_EQ(ReadBytes(P("dst/only source/a.txt")), "a");
  EXPECT_EQ(ReadBytes(P("src/only destination.txt")), "b");
  EXPECT_EQ(ReadBytes(P("src/shared/c.txt")), "c");
  EXPECT_TRUE(fs::is_directory(Path("src/new folder")));
  EXPECT_FALSE(fs::exists(Path("src/new folder/deep")));
  EXPECT_TRUE(fs::exists(Path("dst/new folder/deep/d.txt")));  // nothing is deleted
}

TEST_F(TreeTest, DirSyncThatCannotCopyKeepsBothVersions) {
  Put(Path("src/big.txt"), "old small", 1000000000);
  Put(Path("dst/big.txt"), std::string(300000, 'n'), 1000000100);
  // Copying dst's newer 300000-byte file back fails under the 100000-byte limit; src keeps its
  // version and gains no partial file.
  testing::WithFileSizeLimit(100000, [&] { dirSync(src_, dst_); });
  EXPECT_EQ(ReadBytes(P("src/big.txt")), "old small");
  EXPECT_EQ(ReadBytes(P("dst/big.txt")).size(), 300000u);
  EXPECT_EQ(TreeOf(Path("src")), Lines{"big.txt"});
}

TEST_F(TreeTest, DirMasterDeletesWhatTheMasterLacks) {
  Put(Path("src/kept.txt"), "master", 1000000100);
  Put(Path("dst/kept.txt"), "copy", 1000000000);
  Put(Path("src/newer in copy.txt"), "master old", 1000000000);
  Put(Path("dst/newer in copy.txt"), "copy new", 1000000100);
  Put(Path("dst/extra.txt"), "x");
  Put(Path("dst/extra folder/gone.txt"), "x");
  Put(Path("dst/.hidden"), "not seen, not touched");

  // The master's newer file overwrites the copy, while the copy's newer file goes back to the
  // master. Files and folders the master lacks are deleted from the copy, and hidden entries are
  // neither listed nor touched.
  dirMaster(src_, dst_);
  EXPECT_EQ(TreeOf(Path("dst")), (Lines{".hidden", "kept.txt", "newer in copy.txt"}));
  EXPECT_EQ(ReadBytes(P("dst/kept.txt")), "master");
  EXPECT_EQ(ReadBytes(P("src/newer in copy.txt")), "copy new");  // newer copies go back
}

TEST_F(TreeTest, DirMasterNeverReachesOutsideItsTrees) {
  Put(Path("outside/precious.txt"), "p");
  Put(Path("dst/only.txt"), "o");
  fs::create_directory_symlink(Path("outside"), Path("dst/link"));

  // A master that does not exist leaves the copy untouched.
  dirMaster(P("no such master"), dst_);  // a typo must not empty the copy
  EXPECT_TRUE(fs::exists(Path("dst/only.txt")));

  fs::create_directories(Path("src"));
  // An empty master empties the copy, but deleting it must not follow the folder link into
  // "outside".
  dirMaster(src_, dst_);
  EXPECT_FALSE(fs::exists(Path("dst/only.txt")));
  EXPECT_TRUE(fs::is_directory(Path("dst")));  // the copy's root stays
  EXPECT_TRUE(fs::exists(Path("outside/precious.txt")));

  // A master inside the copy is not part of the copy's listing, so it loses nothing.
  Put(Path("dst/master/m.txt"), "m");
  dirMaster(P("dst/master"), dst_);
  EXPECT_EQ(ReadBytes(P("dst/master/m.txt")), "m");
  // dst/master is itself a folder the master lacks, yet it survives, and m.txt is copied up into
  // dst.
  EXPECT_EQ(ReadBytes(P("dst/m.txt")), "m");
}

}  // namespace
}  // namespace velmora::library
