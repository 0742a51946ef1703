// Writes that meet a full or read-only file system: INI files, fileLog, debugSave, file
// copies and the tree operations. Whatever fails, the files that were there stay intact,
// no temporary file is left behind, and the script sees the error its call promises.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "host/runtime.h"
#include "library/debug.h"
#include "library/host_services.h"
#include "tests/reliability/small_fs.h"
#include "tests/support/temp_dir.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using host::TfrmRuntime;

struct Outcome {
  std::string error;  // the run-time error that ended the script, or empty
  std::string debug;  // the debug text the script left
};

Outcome RunScript(const std::string& body) {
  TfrmRuntime host;
  toolkit::TStringList lines;
  lines.Add("begin");
  lines.Add(body);
  lines.Add("end.");
  host.RunScriptText(lines);
  EXPECT_TRUE(host.LastCompiled()) << host.MessagesText();
  return {host.LastRunError().text, TfrmRuntime::DebugText()};
}

void Age(const std::string& path, std::chrono::hours by) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}

// The names of every file below a folder.
std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), root).string());
  }
  return names;
}

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!small_.Mounted()) GTEST_SKIP() << "full-disk and read-only tests skipped: " << small_.Problem();
    // What the programs install at start-up: dirCopy reports through it.
    library::HostServices services;
    services.debugLog = [](const std::string& line) { library::debugLog(line); };
    library::SetHostServices(std::move(services));
  }
  void TearDown() override { library::SetHostServices({}); }

  TempDir dir_;
  SmallFileSystem small_{dir_.Path() / "small", 512 * 1024};
};

// One write a script makes into a file that already holds something.
struct FileWrite {
  const char* name;
  const char* original;
  const char* call;       // %F stands for the file
  bool raises;            // a run-time error, or a result the script reads
  const char* expected;   // a piece of the error text, or the line the script printed
};

const FileWrite kFileWrites[] = {
    {"iniWriteString", "[General]\r\nKey=old\r\n\r\n",
     "iniWriteString('%F', 'General', 'Key', 'a new and longer value');", true, "%F"},
    {"iniWriteInteger", "[General]\r\nCount=1\r\n\r\n", "iniWriteInteger('%F', 'Other', 'Count', 12345);", true,
     "%F"},
    {"fileLog", "15.12.2026 10:00:00 - started\r\n", "fileLog('%F', 'another entry');", true, "%F"},
    {"debugSave", "saved before\r\n", "WriteLn('one line'); debugSave('%F');", true, "%F"},
    {"fileCopy", "the old copy",
     "if fileCopy(ParamSource, '%F', True) then WriteLn('copied') else WriteLn('refused');", false, "refused"},
};

std::string Fill(std::string text, const std::string& file, const std::string& source) {
  for (std::size_t at = text.find("%F"); at != std::string::npos; at = text.find("%F", at + file.size())) {
    text.replace(at, 2, file);
  }
  for (std::size_t at = text.find("ParamSource"); at != std::string::npos; at = text.find("ParamSource")) {
    text.replace(at, 11, "'" + source + "'");
  }
  return text;
}

void CheckWritesFailSafely(SmallFileSystem& small, const std::string& source, bool fill, bool readOnly) {
  for (const FileWrite& write : kFileWrites) WriteBytes(small.File(std::string(write.name) + ".txt"), write.original);
  if (fill) small.Fill();
  if (readOnly) {
    ASSERT_TRUE(small.MakeReadOnly());
  }
  const std::set<std::string> before = FilesBelow(small.Path());
  for (const FileWrite& write : kFileWrites) {
    SCOPED_TRACE(write.name);
    const std::string file = small.File(std::string(write.name) + ".txt");
    const Outcome outcome = RunScript(Fill(write.call, file, source));
    const std::string expected = Fill(write.expected, file, source);
    if (write.raises) {
      EXPECT_NE(outcome.error.find(expected), std::string::npos) << outcome.error;
    } else {
      EXPECT_EQ(outcome.error, "");
      EXPECT_NE(outcome.debug.find(expected), std::string::npos) << outcome.debug;
    }
    EXPECT_EQ(ReadBytes(file), write.original);
  }
  EXPECT_EQ(FilesBelow(small.Path()), before) << "a temporary file was left behind";
}

TEST_F(FaultInjectionTest, WritesIntoAFullFileSystemFailAndKeepTheOldFiles) {
  WriteBytes(dir_.File("source.txt"), std::string(64 * 1024, 's'));
  CheckWritesFailSafely(small_, dir_.File("source.txt"), true, false);
}

TEST_F(FaultInjectionTest, WritesIntoAReadOnlyFileSystemFailAndKeepTheOldFiles) {
  WriteBytes(dir_.File("source.txt"), "new contents");
  CheckWritesFailSafely(small_, dir_.File("source.txt"), false, true);
}

// Two trees with the same files: "a.txt" newer on one side, "sub/b.txt" equal, and a file
// only the other side has.
struct Trees {
  std::string newer, older;
  Trees(const fs::path& newerRoot, const fs::path& olderRoot) : newer(newerRoot.string()), older(olderRoot.string()) {
    fs::create_directories(newerRoot / "sub");
    fs::create_directories(olderRoot / "sub");
    WriteBytes((newerRoot / "a.txt").string(), std::string(20000, 'n'));
    WriteBytes((olderRoot / "a.txt").string(), "old a");
    Age((olderRoot / "a.txt").string(), std::chrono::hours(24));
    WriteBytes((newerRoot / "sub" / "b.txt").string(), "b");
    WriteBytes((olderRoot / "sub" / "b.txt").string(), "b");
    const auto same = fs::last_write_time(newerRoot / "sub" / "b.txt");
    fs::last_write_time(olderRoot / "sub" / "b.txt", same);
    WriteBytes((olderRoot / "only-here.txt").string(), "only here");
  }
};

// Each tree operation with the older tree on the small file system, in the role that makes
// the operation copy into it.
struct TreeCall {
  const char* name;
  const char* call;  // %N the newer tree, %O the older one
};

const TreeCall kTreeCalls[] = {
    {"dirCopy into it", "dirCopy('%N', '%O');"},
    {"dirSync into it", "dirSync('%N', '%O');"},
    {"dirSync back into it", "dirSync('%O', '%N');"},
    {"dirMaster into it", "dirMaster('%N', '%O');"},
    {"dirMaster back into it", "dirMaster('%O', '%N');"},
};

std::string TreeScript(const TreeCall& call, const Trees& trees) {
  std::string text = call.call;
  text.replace(text.find("%N"), 2, trees.newer);
  text.replace(text.find("%O"), 2, trees.older);
  return text;
}

void CheckOlderTreeSurvives(const Trees& trees, const std::set<std::string>& before, bool mayLoseOnlyHere) {
  EXPECT_EQ(ReadBytes(trees.older + "/a.txt"), "old a");
  EXPECT_EQ(ReadBytes(trees.older + "/sub/b.txt"), "b");
  std::set<std::string> expected = before;
  // dirMaster deletes from the submissive side what the master lacks: that is its job.
  if (mayLoseOnlyHere) expected.erase("only-here.txt");
  EXPECT_EQ(FilesBelow(trees.older), expected) << "a file was lost or a temporary file left behind";
}

TEST_F(FaultInjectionTest, TreeOperationsIntoAFullFileSystemLoseNothing) {
  for (const TreeCall& call : kTreeCalls) {
    SCOPED_TRACE(call.name);
    TempDir normal;
    SmallFileSystem small(dir_.Path() / (std::string("tree-") + std::to_string(&call - kTreeCalls)), 256 * 1024);
    ASSERT_TRUE(small.Mounted()) << small.Problem();
    const Trees trees(normal.Path() / "newer", small.Path() / "older");
    small.Fill();
    const std::set<std::string> before = FilesBelow(trees.older);
    const Outcome outcome = RunScript(TreeScript(call, trees));
    EXPECT_EQ(outcome.error, "");
    if (std::string(call.name) == "dirCopy into it") {
      EXPECT_NE(outcome.debug.find("Unable to copy file : " + trees.newer + "/a.txt"), std::string::npos)
          << outcome.debug;
    }
    CheckOlderTreeSurvives(trees, before, std::string(call.name) == "dirMaster into it");
    EXPECT_EQ(ReadBytes(trees.newer + "/a.txt"), std::string(20000, 'n'));
  }
}

TEST_F(FaultInjectionTest, TreeOperationsIntoAReadOnlyFileSystemLoseNothing) {
  for (const TreeCall& call : kTreeCalls) {
    SCOPED_TRACE(call.name);
    TempDir normal;
    SmallFileSystem small(dir_.Path() / (std::string("tree-") + std::to_string(&call - kTreeCalls)), 256 * 1024);
    ASSERT_TRUE(small.Mounted()) << small.Problem();
    const Trees trees(normal.Path() / "newer", small.Path() / "older");
    ASSERT_TRUE(small.MakeReadOnly());
    const std::set<std::string> before = FilesBelow(trees.older);
    const Outcome outcome = RunScript(TreeScript(call, trees));
    EXPECT_EQ(outcome.error, "");
    // Nothing can be deleted from a read-only tree either.
    CheckOlderTreeSurvives(trees, before, false);
    EXPECT_EQ(ReadBytes(trees.older + "/only-here.txt"), "only here");
    EXPECT_EQ(ReadBytes(trees.newer + "/a.txt"), std::string(20000, 'n'));
  }
}

}  // namespace
}  // namespace velmora::testing
