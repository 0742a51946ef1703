#include "library/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "inistore/bigini.h"
#include "library/support.h"
#include "tests/library/recording_registrar.h"
#include "tests/support/temp_dir.h"
#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

using testing::ReadBytes;
using testing::RecordingRegistrar;
using testing::TempDir;
using testing::WriteBytes;
using Lines = std::vector<std::string>;

TEST(IniFunctions, TableDeclaresEachFunctionWithItsSignature) {
  RecordingRegistrar registrar;
  RegisterIniFunctions(registrar);
  testing::ExpectFaithfulTable(registrar, {"iniReadString", "iniWriteString", "iniReadInteger", "iniWriteInteger",
                                           "iniReadList", "iniWriteList"});
}

class IniFunctionsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string file_ = dir_.File("settings.ini");
};

TEST_F(IniFunctionsTest, ReadsOfAMissingFileGiveTheDefaultAndCreateNothing) {
  EXPECT_EQ(iniReadString(file_, "Main", "Name", "fallback"), "fallback");
  EXPECT_EQ(iniReadInteger(file_, "Main", "Size", 42), 42);
  auto owned = std::make_unique<TStringList>();
  TStringList* list = owned.get();
  iniReadList(file_, "Recent", "x", list);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(IniFunctionsTest, WrittenValuesReadBackWithKeysIgnoringCase) {
  iniWriteString(file_, "Main", "Name", "Velmora");
  iniWriteInteger(file_, "Main", "Size", -7);
  EXPECT_EQ(iniReadString(file_, "MAIN", "name", ""), "Velmora");
  EXPECT_EQ(iniReadInteger(file_, "main", "SIZE", 0), -7);
  EXPECT_EQ(iniReadInteger(file_, "Main", "Name", 5), 5);  // not a number
  EXPECT_EQ(ReadBytes(file_), "[Main]\r\nName=Velmora\r\nSize=-7\r\n\r\n");
}

TEST_F(IniFunctionsTest, ListsAreStoredAsCountAndNumberedKeysAndAppendedOnRead) {
  auto stored = std::make_unique<TStringList>();
  stored->Add("first");
  stored->Add("second");
  TStringList* source = stored.get();
  iniWriteList(file_, "Recent", source);
  EXPECT_EQ(ReadBytes(file_), "[Recent]\r\nCount=2\r\n1=first\r\n2=second\r\n\r\n");

  auto owned = std::make_unique<TStringList>();
  owned->Add("already here");
  TStringList* list = owned.get();
  iniReadList(file_, "Recent", "missing", list);
  EXPECT_EQ(LinesOf(*owned), (Lines{"already here", "first", "second"}));

  iniWriteInteger(file_, "Recent", "Count", 3);  // an item that is missing reads as the default
  owned->Clear();
  iniReadList(file_, "Recent", "missing", list);
  EXPECT_EQ(LinesOf(*owned), (Lines{"first", "second", "missing"}));

  stored->Clear();
  iniWriteList(file_, "Empty", source);
  EXPECT_EQ(iniReadString(file_, "Empty", "Count", ""), "0");

  TStringList* nil = nullptr;
  EXPECT_THROW(iniReadList(file_, "Recent", "", nil), toolkit::Exception);
  EXPECT_THROW(iniWriteList(file_, "Recent", nil), toolkit::Exception);
}

TEST_F(IniFunctionsTest, LongTextsAreCutButLongFileNamesAreNot) {
  iniWriteString(file_, "Main", "Long", std::string(300, 'v'));
  // The store keeps lines of at most 255 bytes: "Long=" and 250 of the value.
  EXPECT_EQ(iniReadString(file_, "Main", "Long", ""), std::string(250, 'v'));

  // A path of more than 255 bytes names its own file; a cut one would name another.
  std::string folder = dir_.File(std::string(120, 'a')) + "/" + std::string(120, 'b');
  std::filesystem::create_directories(folder);
  std::string deep = folder + "/settings.ini";
  ASSERT_GT(deep.size(), 255u);
  iniWriteString(deep, "Main", "Key", "deep");
  EXPECT_EQ(iniReadString(deep, "Main", "Key", ""), "deep");
  EXPECT_TRUE(std::filesystem::exists(deep));
}

TEST_F(IniFunctionsTest, WritesThatCannotBeStoredRaise) {
  std::string missingFolder = dir_.File("no such folder/settings.ini");
  EXPECT_THROW(iniWriteString(missingFolder, "Main", "Key", "v"), toolkit::EInOutError);
  EXPECT_THROW(iniWriteInteger(missingFolder, "Main", "Key", 1), toolkit::EInOutError);

  WriteBytes(file_, "[Main]\r\nKey=old\r\n");
  chmod(file_.c_str(), 0444);
  EXPECT_THROW(iniWriteString(file_, "Main", "Key", "new"), toolkit::EInOutError);
  EXPECT_EQ(ReadBytes(file_), "[Main]\r\nKey=old\r\n");
  chmod(file_.c_str(), 0644);

  EXPECT_THROW(iniWriteString(file_, "Main", "two\nlines", "v"), inistore::EIniFileException);
  EXPECT_EQ(ReadBytes(file_), "[Main]\r\nKey=old\r\n");
}

}  // namespace
}  // namespace velmora::library
