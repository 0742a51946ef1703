/*
 * Tests whole-file reading and writing inside a temporary folder. Reads must keep every byte,
 * including NUL and CR. A missing file or a folder is reported through its errno, and large files
 * and files that report a size of zero must still read in full. Writes must keep the file's
 * permission bits and write through a symbolic link to its target. A refused or failed write must
 * leave the old contents untouched and no extra entry in the folder.
 */
#include "toolkit/core/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace velmora::toolkit {
namespace {

using testing::ModeOf;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Only the target (and nothing half-written beside it) may be left in the folder.
int EntriesIn(const std::filesystem::path& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(ReadWholeFile, ReadsBytesAndReportsMissingAndFolders) {
  TempDir dir;
  WriteBytes(dir.File("a"), std::string("x\0y\r\n", 5));
  std::string contents;
  ASSERT_TRUE(ReadWholeFile(dir.File("a"), contents).Ok());
  EXPECT_EQ(contents, std::string("x\0y\r\n", 5));
  EXPECT_EQ(ReadWholeFile(dir.File("missing"), contents).error, ENOENT);
  EXPECT_EQ(ReadWholeFile(dir.Path().string(), contents).error, EISDIR);
  EXPECT_TRUE(FileExists(dir.File("a")));
  // FileExists is false for a folder.
  EXPECT_FALSE(FileExists(dir.Path().string()));
}

TEST(ReadWholeFile, ReadsBigFilesAndFilesWithoutASize) {
  TempDir dir;
  // Past the size whose pages are made in advance, and not a whole number of pages.
  std::string big(std::size_t{1} << 20 | 123, 'a');
  // Digits are placed at spaced offsets so that bytes read back at a wrong offset do not compare
  // equal.
  for (std::size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('0' + i % 10);
  WriteBytes(dir.File("big"), big);
  // The string starts non-empty, so the check shows that the read replaces the contents rather
  // than appending to them.
  std::string contents = "stale";
  ASSERT_TRUE(ReadWholeFile(dir.File("big"), contents).Ok());
  EXPECT_TRUE(contents == big);
  // A /proc file says it is empty and is not.
  ASSERT_TRUE(ReadWholeFile("/proc/self/status", contents).Ok());
  EXPECT_NE(contents.find("Name:"), std::string::npos);
  WriteBytes(dir.File("empty"), "");
  ASSERT_TRUE(ReadWholeFile(dir.File("empty"), contents).Ok());
  EXPECT_TRUE(contents.empty());
}

TEST(WriteWholeFile, CreatesAndReplacesKeepingModeAndLinks) {
  TempDir dir;
  const std::string path = dir.File("settings.ini");
  ASSERT_TRUE(WriteWholeFile(path, "first").Ok());
  EXPECT_EQ(ReadBytes(path), "first");

  // The mode is changed before the second write, which must keep 0640 rather than give the file a
  // new default mode.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteWholeFile(path, "second").Ok());
  EXPECT_EQ(ReadBytes(path), "second");
  EXPECT_EQ(ModeOf(path), 0640u);

  const std::string link = dir.File("link.ini");
  // A relative link target; writing through the link must update settings.ini and leave the link
  // itself a link.
  std::filesystem::create_symlink("settings.ini", link);
  ASSERT_TRUE(WriteWholeFile(link, "third").Ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(path), "third");
  // Two entries: the file and the link.
  EXPECT_EQ(EntriesIn(dir.Path()), 2);
}

TEST(WriteWholeFile, RefusalsLeaveTheOldFileAsItWas) {
  TempDir dir;
  const std::string path = dir.File("locked.ini");
  WriteBytes(path, "old");
  // With the file read-only, the write is refused with EACCES before the old contents change.
  chmod(path.c_str(), 0444);
  FileResult result = WriteWholeFile(path, "new");
  EXPECT_EQ(result.error, EACCES);
  EXPECT_EQ(ReadBytes(path), "old");

  EXPECT_EQ(WriteWholeFile(dir.File("no/such/folder.ini"), "x").error, ENOENT);
  EXPECT_EQ(WriteWholeFile(dir.Path().string(), "x").error, EISDIR);
  // Only locked.ini remains; none of the failed writes left a file behind.
  EXPECT_EQ(EntriesIn(dir.Path()), 1);
}

TEST(WriteWholeFile, AFailureWhileWritingKeepsTheOldContents) {
  TempDir dir;
  const std::string path = dir.File("big.ini");
  WriteBytes(path, "old contents");

  FileResult result;
  // With a 4096-byte size limit, writing 100000 bytes fails partway with EFBIG.
  testing::WithFileSizeLimit(4096, [&] { result = WriteWholeFile(path, std::string(100000, 'n')); });

  EXPECT_EQ(result.error, EFBIG);
  EXPECT_EQ(ReadBytes(path), "old contents");
  EXPECT_EQ(EntriesIn(dir.Path()), 1);
}

}  // namespace
}  // namespace velmora::toolkit
