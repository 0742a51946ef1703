/*
 * Checks where the settings file goes. It sits beside the program, with .ini appended, when the
 * program's folder can be written. Otherwise it goes into a subfolder under XDG_CONFIG_HOME, and
 * the call creates that subfolder.
 */
#include "toolkit/core/settings_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace velmora::toolkit {
namespace {

TEST(SettingsFileTest, BesideTheProgramWhenItsFolderIsWritableElseUnderTheConfigFolder) {
  testing::TempDir fixture;
  const std::string program = fixture.File("veltimer");
  EXPECT_EQ(SettingsFilePath(program), fixture.File("veltimer.ini"));

  const std::string config = fixture.File("config");
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
  EXPECT_EQ(SettingsFilePath("/no-such-folder/bin/veltimer"), config + "/velmora/veltimer.ini");
  EXPECT_TRUE(std::filesystem::is_directory(config + "/velmora"));
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace velmora::toolkit
