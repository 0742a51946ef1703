/*
 * Exercises the shared debug text: each debugWrite line is added after a line feed and handed to
 * any listener at once, debugLog adds a stamped line, and debugSave writes the text to a file with
 * CrLf line ends. The buffer and the listener outlive any one test. So the fixture clears the text
 * before each test, and after each test it drops the listener and clears the text again, so no
 * test sees lines or callbacks from another.
 */
#include "library/debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/library/recording_registrar.h"
#include "tests/support/temp_dir.h"
#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

using testing::ReadBytes;
using testing::RecordingRegistrar;
using testing::TempDir;

class DebugFunctions : public ::testing::Test {
 protected:
  void SetUp() override { ClearDebugText(); }
  void TearDown() override {
    SetDebugListener(nullptr);
    ClearDebugText();
  }
  TempDir dir_;
};

TEST_F(DebugFunctions, TableDeclaresEachFunctionWithWriteLnSharingDebugWrite) {
  RecordingRegistrar registrar;
  RegisterDebugFunctions(registrar);
  testing::ExpectFaithfulTable(registrar, {"debugWrite", "WriteLn", "debugLog", "debugSave"});
  // The first two table entries hold the same function pointer, so a script's WriteLn is handled
  // by debugWrite.
  EXPECT_EQ(registrar.Entries()[0].function, registrar.Entries()[1].function);
}

TEST_F(DebugFunctions, EveryLineIsPrecededByALineFeedAndHeardAsItComes) {
  std::vector<std::string> heard;
  SetDebugListener([&heard](const std::string& line) { heard.push_back(line); });
  debugWrite("a");
  debugWrite("");
  debugWrite("b");
  // The text starts with "\n" because every line, the first included, is preceded by a line feed;
  // an empty line still adds its own line feed.
  EXPECT_EQ(DebugText(), "\na\n\nb");
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "", "b"}));
  debugLog("stamped");
  // Takes only the text after the last line feed, which is the line that debugLog just added.
  const std::string last = DebugText().substr(DebugText().rfind('\n') + 1);
  EXPECT_NE(last.find(" : stamped"), std::string::npos);
  EXPECT_GT(last.size(), std::string(" : stamped").size() + 8);  // a date and a time came first
}

TEST_F(DebugFunctions, SaveWritesTheLinesWithCrLfStartingWithAnEmptyOne) {
  const std::string file = dir_.File("out.txt");
  debugSave(file);
  // An empty buffer saves as an empty file, not as a lone CrLf.
  EXPECT_EQ(ReadBytes(file), "");
  debugWrite("a");
  debugWrite("b");
  debugSave(file);
  // Each "\n" becomes "\r\n" and one more CrLf ends the file, so "\na\nb" saves as
  // "\r\na\r\nb\r\n"; saving leaves DebugText as it was.
  EXPECT_EQ(ReadBytes(file), "\r\na\r\nb\r\n");
  EXPECT_EQ(DebugText(), "\na\nb");
  // A missing parent folder is not created; saving there throws EFCreateError.
  EXPECT_THROW(debugSave(dir_.File("missing/out.txt")), toolkit::EFCreateError);
}

}  // namespace
}  // namespace velmora::library
