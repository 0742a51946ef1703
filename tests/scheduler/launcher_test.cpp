#include "scheduler/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "tests/scheduler/gui_support.h"
#include "tests/scheduler/scheduler_support.h"

namespace velmora::scheduler {
namespace {

using velmora::testing::ReadBytes;
using velmora::testing::WriteBytes;
namespace fs = std::filesystem;

void WriteProgram(const std::string& path, const std::string& text) {
  WriteBytes(path, text);
  chmod(path.c_str(), 0755);
}

// Waits up to ten seconds for a started program to write its file.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 200 && !fs::exists(path); ++i) QTest::qWait(50);
  QTest::qWait(50);  // let the writer finish its line
  return ReadBytes(path);
}

class LauncherTest : public ::testing::Test, public testing::ScheduleFixture {
 protected:
  void SetUp() override { testing::Application(); }
};

TEST_F(LauncherTest, TheFileNameIsHandedOverAsOneArgumentWithoutAShell) {
  const std::string output = File("arguments.txt");
  const std::string recorder = File("recorder");
  WriteProgram(recorder, "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; } > '" + output + ".part'\nmv '" + output +
                             ".part' '" + output + "'\n");
  TOpenDocumentLauncher launcher(QString::fromStdString(recorder));

  fs::create_directory(File("my scripts"));
  const std::string script = File("my scripts/backup; touch hacked.Velmora");
  EXPECT_TRUE(launcher.Start(script));
  EXPECT_EQ(WaitForFile(output), "1\n" + script + "\n");
  EXPECT_FALSE(fs::exists("hacked.Velmora"));

  fs::remove(output);
  EXPECT_TRUE(launcher.Start("-v.Velmora"));
  EXPECT_EQ(WaitForFile(output), "1\n./-v.Velmora\n");

  EXPECT_FALSE(launcher.Start(""));
  EXPECT_FALSE(TOpenDocumentLauncher(QString::fromStdString(File("no-such-program"))).Start(script));
}

// The real open-document service: xdg-open finds the program registered for ".Velmora"
// through the shared MIME database and velrun runs the script, which leaves a file behind.
// The desktop entry is the installed one, pointed at the velrun of this build.
TEST_F(LauncherTest, AnExactEntryRunsItsScriptInVelrunThroughXdgOpen) {
  const fs::path data = File("data");
  const fs::path config = File("config");
  fs::create_directories(data / "mime" / "packages");
  fs::create_directories(data / "applications");
  fs::create_directories(config);
  fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "scheduler/install/velmora-mime.xml",
                data / "mime/packages/velmora.xml");
  const std::string update = "update-mime-database '" + (data / "mime").string() + "'";
  ASSERT_EQ(std::system(update.c_str()), 0);

  std::string entry = ReadBytes(std::string(VELMORA_SOURCE_DIR) + "/scheduler/install/velrun.desktop");
  const std::string exec = "Exec=velrun ";
  const auto at = entry.find(exec);
  ASSERT_NE(at, std::string::npos);
  entry.replace(at, exec.size(), "Exec=" VELMORA_VELRUN_PATH " ");
  WriteBytes((data / "applications/velrun.desktop").string(), entry);
  WriteBytes((config / "mimeapps.list").string(), "[Default Applications]\ntext/x-velmora=velrun.desktop\n");

  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_DATA_DIRS", (data.string() + ":/usr/local/share:/usr/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // A desktop session: xdg-open hands the file to the desktop's opener, which reads the
  // MIME database (the generic fallback guesses types from content and would see text).
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);

  fs::create_directory(File("my scripts"));
  const std::string output = File("my scripts/ran.txt");
  const std::string script = File("my scripts/nightly.Velmora");
  WriteBytes(script, "program Nightly;\nbegin\n  WriteLn('nightly ran');\n  debugSave(scr_Path + 'ran.txt');\nend.\n");
  WriteList(kSectionExact, {"7|5|" + script});
  testing::FakeClock clock;
  clock.Set(7, 4, 59);
  TOpenDocumentLauncher launcher;
  TScheduleTriggers triggers(schedule, clock, launcher);
  triggers.Startup();
  clock.Set(7, 5, 0);
  triggers.ExactTick();
  EXPECT_NE(WaitForFile(output).find("nightly ran"), std::string::npos);
}

}  // namespace
}  // namespace velmora::scheduler
