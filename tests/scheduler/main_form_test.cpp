/*
 * Tests the tray form TfrmMain on Qt's offscreen platform. Each test writes lists into the
 * fixture's schedule file, then builds the form from that file, a fake clock, a launcher that only
 * records names, and scripted dialogs. It drives the form through menu actions, timer slots and
 * Start/Close, then checks the visible menu, the started scripts, the timers and the stored
 * options. Dialogs are answered by callbacks queued with Then, in the order the form opens them.
 */
#include "scheduler/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "tests/scheduler/gui_support.h"
#include "tests/scheduler/scheduler_support.h"

namespace velmora::scheduler {
namespace {

using Texts = std::vector<std::string>;

// The captions of the menu's visible items, separators as "-".
Texts VisibleItems(const QMenu& menu) {
  // Hidden actions are skipped, so the expected lists hold only what a user would see.
  Texts items;
  for (const QAction* action : menu.actions()) {
    if (action->isVisible()) items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  }
  return items;
}

class MainFormTest : public ::testing::Test, public testing::ScheduleFixture {
 protected:
  void SetUp() override { testing::Application(); }
  // Fails any test that queued a dialog answer that no dialog used.
  void TearDown() override { EXPECT_TRUE(dialogs.AllAnswered()); }

  // Built on first use, so lists written earlier in the test body are already in the file. The
  // exit hook only counts requests in exits.
  TfrmMain& Form() {
    if (!form_) {
      form_ = std::make_unique<TfrmMain>(schedule, clock, launcher, dialogs);
      form_->SetOnExit([this] { ++exits; });
    }
    return *form_;
  }
  // Starts the form with stderr captured, which says there is no tray on offscreen.
  std::string StartQuietly() {
    ::testing::internal::CaptureStderr();
    Form().Start();
    return ::testing::internal::GetCapturedStderr();
  }

  testing::ScriptedDialogs dialogs;
  testing::RecordingLauncher launcher;
  testing::FakeClock clock;
  int exits = 0;

 private:
  std::unique_ptr<TfrmMain> form_;
};

// The only favourite names a file that does not exist, so the Favorite Scripts submenu and the
// separator after it are left out entirely.
TEST_F(MainFormTest, WithoutFavouritesTheMenuStartsWithConfigureSchedule) {
  WriteList(kSectionFav, {File("deleted.Velmora")});
  Form().popTrayPopup();
  EXPECT_EQ(VisibleItems(*Form().popTray()),
            (Texts{"Configure Schedule", "Configure Favorites", "-", "Suspend", "-", "Exit Veltimer"}));
}

TEST_F(MainFormTest, FavouritesAreListedByNameAndStartedWithTheirFullPath) {
  std::filesystem::create_directory(File("my scripts"));
  const std::string backup = Script("my scripts/backup.Velmora");
  const std::string report = Script("R&D report.tar.Velmora");
  // The deleted file in the middle is dropped from the submenu. Captions lose the folder and only
  // the last ".Velmora", so "R&D report.tar" keeps ".tar", and "&" is doubled because Qt reads a
  // single "&" as a mnemonic marker.
  WriteList(kSectionFav, {backup, File("deleted.Velmora"), report});
  Form().popTrayPopup();
  EXPECT_EQ(VisibleItems(*Form().popTray()), (Texts{"Favorite Scripts", "-", "Configure Schedule",
                                                    "Configure Favorites", "-", "Suspend", "-", "Exit Veltimer"}));
  const QMenu* favorites = Form().popTray()->findChild<QMenu*>(QStringLiteral("mnuFavScripts"));
  ASSERT_NE(favorites, nullptr);
  EXPECT_EQ(VisibleItems(*favorites), (Texts{"backup", "R&&D report.tar"}));

  favorites->actions().at(0)->trigger();
  EXPECT_EQ(launcher.started, (Texts{backup}));
  // The file is checked when the item is triggered, not when the menu is built, so this second
  // trigger starts nothing.
  std::filesystem::remove(report);  // deleted after the menu was built
  favorites->actions().at(1)->trigger();
  EXPECT_EQ(launcher.started, (Texts{backup}));
}

// On offscreen there is no tray. The notice goes to stderr once, and closing the replacement
// window counts as one exit request.
TEST_F(MainFormTest, WithoutATrayAWindowSaysSoOnceAndOffersTheMenu) {
  const std::string said = StartQuietly();
  EXPECT_NE(said.find("no system tray"), std::string::npos);
  QWidget* window = Form().frmNoTray();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("lblNoTray"))->text().indexOf(u"no system tray"), -1);
  // The window's button opens the same menu object as the tray, not a copy.
  EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("btnMenu"))->menu(), Form().popTray());
  window->close();
  EXPECT_EQ(exits, 1);
}

// Close is called twice, but the stop list runs only once. The timers tick at 750 ms (minute
// lists), 850 ms (exact entries) and 2000 ms (file watches).
TEST_F(MainFormTest, StartRunsTheStartListAndTheTimersAndCloseRunsTheStopListOnce) {
  WriteList(kSectionAppStart, {Script("hello.Velmora")});
  WriteList(kSectionAppStop, {Script("bye.Velmora")});
  StartQuietly();
  EXPECT_EQ(launcher.started, (Texts{File("hello.Velmora")}));
  EXPECT_TRUE(Form().tmrSchedule()->isActive());
  EXPECT_EQ(Form().tmrSchedule()->interval(), 750);
  EXPECT_EQ(Form().tmrExact()->interval(), 850);
  EXPECT_EQ(Form().tmrFile()->interval(), 2000);
  EXPECT_TRUE(Form().tmrFile()->isActive());

  Form().Close();
  Form().Close();
  EXPECT_EQ(launcher.started, (Texts{File("hello.Velmora"), File("bye.Velmora")}));
  EXPECT_FALSE(Form().tmrSchedule()->isActive());
  EXPECT_EQ(ReadValue(kSectionOptions, kKeyExternal), "1");
}

// While suspended at Close, the stop list is skipped and Suspended=1 is stored. A second form on
// the same file starts with the item checked and the suspended picture.
TEST_F(MainFormTest, SuspendTogglesThePictureAndIsStoredAtExit) {
  WriteList(kSectionAppStop, {Script("bye.Velmora")});
  StartQuietly();
  EXPECT_EQ(Form().Picture(), TrayPicture::Normal);
  Form().mnuSuspendClick();
  EXPECT_TRUE(Form().popTray()->findChild<QAction*>(QStringLiteral("mnuSuspend"))->isChecked());
  EXPECT_TRUE(Form().Triggers().Suspended());
  EXPECT_EQ(Form().Picture(), TrayPicture::Suspended);
  Form().Close();
  EXPECT_TRUE(launcher.started.empty());
  EXPECT_EQ(ReadValue(kSectionOptions, kKeySuspended), "1");

  TfrmMain next(schedule, clock, launcher, dialogs);
  ::testing::internal::CaptureStderr();
  next.Start();
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(next.popTray()->findChild<QAction*>(QStringLiteral("mnuSuspend"))->isChecked());
  EXPECT_EQ(next.Picture(), TrayPicture::Suspended);
  next.mnuSuspendClick();
  EXPECT_EQ(next.Picture(), TrayPicture::Normal);
}

// While the schedule editor is open, the file timer is stopped but the schedule timer keeps
// running. A second click does not open a second editor, since shown lists it once, and a due file
// tick does not restart the timer. After the editor closes, the pointer is cleared and the file
// timer runs again.
TEST_F(MainFormTest, TheScheduleEditorOpensOnceAndHoldsTheFileTimerWhileOpen) {
  StartQuietly();
  dialogs.Then([this](QDialog& editor) {
    EXPECT_EQ(Form().ScheduleEditor(), &editor);
    EXPECT_FALSE(Form().tmrFile()->isActive());
    EXPECT_TRUE(Form().tmrSchedule()->isActive());
    Form().mnuScheduleClick();  // a double-click on the tray while it is open
    Form().tmrFileTimer();      // a file tick already due does not switch the timer back on
    EXPECT_FALSE(Form().tmrFile()->isActive());
    return static_cast<int>(QDialog::Rejected);
  });
  Form().popTray()->findChild<QAction*>(QStringLiteral("mnuSchedule"))->trigger();
  EXPECT_EQ(dialogs.shown, (Texts{"frmDLGSchedule"}));
  EXPECT_EQ(Form().ScheduleEditor(), nullptr);
  EXPECT_TRUE(Form().tmrFile()->isActive());

  // The favourites editor, unlike the schedule editor, leaves the file timer running.
  dialogs.Then([this](QDialog& editor) {
    EXPECT_EQ(Form().FavoritesEditor(), &editor);
    EXPECT_TRUE(Form().tmrFile()->isActive());
    Form().mnuFavoritesClick();
    return static_cast<int>(QDialog::Rejected);
  });
  Form().popTray()->findChild<QAction*>(QStringLiteral("mnuFavorites"))->trigger();
  EXPECT_EQ(dialogs.shown, (Texts{"frmDLGSchedule", "frmDLGFav"}));
}

// A folder in place of the schedule file makes reading fail. The message appears on stderr during
// Start, later file ticks print nothing more, and the window's lblProblem label carries the same
// text.
TEST_F(MainFormTest, AProblemIsReportedOnceOnStderrAndInTheWindow) {
  std::filesystem::create_directory(schedule);  // unreadable as a file
  const std::string said = StartQuietly();
  ::testing::internal::CaptureStderr();
  Form().tmrFileTimer();
  Form().tmrFileTimer();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(said.find("Cannot read file"), std::string::npos);
  const auto* problem = Form().frmNoTray()->findChild<QLabel*>(QStringLiteral("lblProblem"));
  EXPECT_NE(problem->text().indexOf(u"Cannot read file"), -1);
}

TEST_F(MainFormTest, TheExitItemAsksTheApplicationToQuit) {
  Form().popTray()->findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
  EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace velmora::scheduler
