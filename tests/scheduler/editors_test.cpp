/*
 * Drives the Qt schedule and favourites editors through their widgets' object names, with scripted
 * dialog answers, a recording launcher and a fake clock passed in through the editor context. Each
 * test writes lists into the schedule INI file through the fixture, opens an editor on it, clicks
 * buttons by name, and then checks both the widgets and what OK wrote back to the file. Every
 * dialog answer is queued with dialogs.Then before the click that opens that dialog, and TearDown
 * expects dialogs.AllAnswered() so that queued answers and clicks stay in step. The last two tests
 * exercise the real dialog layer and the conversion of pipe-separated file filters into Qt name
 * filters.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "scheduler/entry_dialogs.h"
#include "scheduler/favorites_dialog.h"
#include "scheduler/schedule_dialog.h"
#include "tests/scheduler/gui_support.h"
#include "tests/scheduler/scheduler_support.h"

namespace velmora::scheduler {
namespace {

using testing::Accept;
using testing::ChooseFile;
using testing::Fill;
using testing::Find;
using testing::Type;
using velmora::testing::ReadBytes;
using velmora::testing::WriteBytes;
using Texts = std::vector<std::string>;

// Copies a list's item texts in row order, so a whole list compares in one EXPECT_EQ.
Texts Items(const QListWidget& list) {
  Texts items;
  for (int i = 0; i < list.count(); ++i) items.push_back(list.item(i)->text().toStdString());
  return items;
}

// Reads the first three columns of a top-level row; the file and time views both have exactly
// three columns, and index must exist or row is null.
Texts Row(const QTreeWidget& rows, int index) {
  const QTreeWidgetItem* row = rows.topLevelItem(index);
  return {row->text(0).toStdString(), row->text(1).toStdString(), row->text(2).toStdString()};
}

// When Find returns null nothing is clicked. A disabled button fails the expectation, and Qt's
// click() then does nothing.
void Click(const QObject& parent, const char* name) {
  if (auto* button = Find<QAbstractButton>(parent, name)) {
    EXPECT_TRUE(button->isEnabled()) << name << " is disabled";
    button->click();
  }
}

// context is built from the three fakes, so they must be declared before it, because members
// initialise in declaration order.
class EditorTest : public ::testing::Test, public testing::ScheduleFixture {
 protected:
  void SetUp() override { testing::Application(); }
  void TearDown() override { EXPECT_TRUE(dialogs.AllAnswered()); }

  // Each call builds a fresh editor that loads the schedule file as it is at that moment, which is
  // why tests write their lists before opening one.
  std::unique_ptr<TfrmDLGSchedule> OpenSchedule() {
    return std::make_unique<TfrmDLGSchedule>(schedule, context);
  }

  testing::ScriptedDialogs dialogs;
  testing::RecordingLauncher launcher;
  testing::FakeClock clock;
  TEditorContext context{dialogs, launcher, clock};
};

TEST_F(EditorTest, AnEmptyScheduleOpensOnTheHourlyPageAndOkWritesAllNineListsEmpty) {
  auto editor = OpenSchedule();
  EXPECT_EQ(editor->windowTitle(), "Veltimer - Schedule");
  EXPECT_EQ(Find<QTreeWidget>(*editor, "tvSelector")->currentItem()->text(0), "Every 60 Minutes");
  EXPECT_EQ(Find<QStackedWidget>(*editor, "nbSched")->currentIndex(), 0);
  EXPECT_EQ(Find<QListWidget>(*editor, "lbHour")->count(), 0);

  Click(*editor, "OKButton");
  EXPECT_EQ(editor->result(), QDialog::Accepted);
  // OK writes all nine sections in this fixed order with Count=0 even though the file held none;
  // every line ends in CRLF, and a blank line follows each section.
  EXPECT_EQ(ReadBytes(schedule),
            "[Hour]\r\nCount=0\r\n\r\n[Half]\r\nCount=0\r\n\r\n[Quarter]\r\nCount=0\r\n\r\n"
            "[FiveMinute]\r\nCount=0\r\n\r\n[AppStart]\r\nCount=0\r\n\r\n[AppStop]\r\nCount=0\r\n\r\n"
            "[NewDay]\r\nCount=0\r\n\r\n[File]\r\nCount=0\r\n\r\n[Exact]\r\nCount=0\r\n\r\n");
}

TEST_F(EditorTest, EachSelectorItemShowsItsPageAndByMinutesPassesToItsFirstChild) {
  auto editor = OpenSchedule();
  auto* tree = Find<QTreeWidget>(*editor, "tvSelector");
  auto* pages = Find<QStackedWidget>(*editor, "nbSched");
  const struct {
    const char* caption;
    int page;
    const char* control;
    const char* heading;
  } cases[] = {
      {"Every 30 Minutes", 7, "lbHalf", "Every 30 Minutes"},
      {"Every 15 Minutes", 1, "lbQuarter", "Every 15 Minutes"},
      {"Every 5 Minutes", 2, "lbFive", "Every 5 Minutes"},
      {"On App Startup", 3, "lbApp", "On Application Startup"},
      {"On App Shut Down", 4, "lbAppStop", "On Application Shut Down"},
      {"On File Change", 5, "lvFile", "On File Change"},
      {"On New Day", 6, "lbNewDay", "On New Day"},
      {"On Exact Time", 8, "lvTime", "On Exact Time"},
      {"By Minutes", 0, "lbHour", "Every 60 Minutes"},
  };
  // Page indexes do not follow selector order: Every 30 Minutes is page 7, while Every 15 Minutes
  // is page 1. Selecting the By Minutes node shows page 0 and moves the selection to its first
  // child, Every 60 Minutes.
  for (const auto& c : cases) {
    const QList<QTreeWidgetItem*> found = tree->findItems(QString::fromLatin1(c.caption), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << c.caption;
    tree->setCurrentItem(found[0]);
    EXPECT_EQ(pages->currentIndex(), c.page) << c.caption;
    EXPECT_NE(pages->currentWidget()->findChild<QWidget*>(QString::fromLatin1(c.control)), nullptr) << c.caption;
    // The heading's name is lblHeading plus the control name without its two-letter prefix, so
    // lbHalf gives lblHeadingHalf and lvFile gives lblHeadingFile.
    const auto* heading = pages->currentWidget()->findChild<QLabel*>(QString::fromLatin1("lblHeading") +
                                                                    QString::fromLatin1(c.control + 2));
    ASSERT_NE(heading, nullptr) << c.caption;
    EXPECT_EQ(heading->text(), c.heading);
  }
  EXPECT_EQ(tree->currentItem()->text(0), "Every 60 Minutes");
  const QStringList fileColumns = {"File to monitor", "CheckSum", "Script to Run"};
  const QStringList timeColumns = {"Hour", "Minute", "Script to Run"};
  auto columns = [](const QTreeWidget* view) {
    QStringList names;
    for (int i = 0; i < view->columnCount(); ++i) names << view->headerItem()->text(i);
    return names;
  };
  EXPECT_EQ(columns(Find<QTreeWidget>(*editor, "lvFile")), fileColumns);
  EXPECT_EQ(columns(Find<QTreeWidget>(*editor, "lvTime")), timeColumns);
}

TEST_F(EditorTest, StoredListsAreShownAndShortLinesAreDroppedAtOk) {
  WriteList(kSectionHour, {"/jobs/hourly.Velmora"});
  WriteList(kSectionAppStop, {"/jobs/bye.Velmora", "/jobs/bye2.Velmora"});
  // /broken|1 and 8|0 have only two fields, so they are not shown, and OK writes back only the
  // shown rows, which drops them. 30|59 is kept because hours are not limited to 23.
  WriteList(kSectionFile, {"/data.csv|123|/jobs/import.Velmora", "/broken|1"});
  WriteList(kSectionExact, {"7|5|/jobs/seven.Velmora", "8|0", "30|59|/jobs/never.Velmora"});
  WriteList(kSectionFav, {"/jobs/fav.Velmora"});
  auto editor = OpenSchedule();
  EXPECT_EQ(Items(*Find<QListWidget>(*editor, "lbHour")), (Texts{"/jobs/hourly.Velmora"}));
  EXPECT_EQ(Items(*Find<QListWidget>(*editor, "lbAppStop")), (Texts{"/jobs/bye.Velmora", "/jobs/bye2.Velmora"}));
  auto* watches = Find<QTreeWidget>(*editor, "lvFile");
  ASSERT_EQ(watches->topLevelItemCount(), 1);
  EXPECT_EQ(Row(*watches, 0), (Texts{"/data.csv", "123", "/jobs/import.Velmora"}));
  auto* times = Find<QTreeWidget>(*editor, "lvTime");
  ASSERT_EQ(times->topLevelItemCount(), 2);
  EXPECT_EQ(Row(*times, 1), (Texts{"30", "59", "/jobs/never.Velmora"}));

  Click(*editor, "OKButton");
  EXPECT_EQ(ReadList(kSectionExact), (EntryList{"7|5|/jobs/seven.Velmora", "30|59|/jobs/never.Velmora"}));
  EXPECT_EQ(ReadList(kSectionFile), (EntryList{"/data.csv|123|/jobs/import.Velmora"}));
  EXPECT_EQ(ReadList(kSectionAppStop), (EntryList{"/jobs/bye.Velmora", "/jobs/bye2.Velmora"}));
  // The favourites list is not shown in this editor, but it must survive the rewrite at OK.
  EXPECT_EQ(ReadList(kSectionFav), (EntryList{"/jobs/fav.Velmora"}));
}

TEST_F(EditorTest, OnlyTheHourlyListWarnsAboutFilesThatAreNotScripts) {
  const struct {
    const char* button;
    const char* list;
    const char* file;
    bool warns;
  } cases[] = {
      {"btnAddHour", "lbHour", "tool.exe", true},
      {"btnAddHour", "lbHour", "backup.cmd", true},
      {"btnAddHour", "lbHour", "job.Velmora", false},
      {"btnAddHour", "lbHour", "LOUD.VELMORA", false},
      {"btnAddQuarter", "lbQuarter", "tool.exe", false},
      {"btnAddFive", "lbFive", "tool.exe", false},
  };
  // Only btnAddHour warns, and its extension check ignores case, so LOUD.VELMORA passes; an
  // accepted warning still adds the file. A new editor and a cleared message log for each case
  // keep the cases apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.file);
    const std::string path = Script(c.file);
    dialogs.messages.clear();
    auto editor = OpenSchedule();
    // The file answer is queued before the warning answer because the chooser opens first.
    dialogs.Then(ChooseFile(path));
    if (c.warns) dialogs.Then(Accept());
    Click(*editor, c.button);
    EXPECT_EQ(Items(*Find<QListWidget>(*editor, c.list)), (Texts{path}));
    EXPECT_EQ(dialogs.messages, c.warns ? Texts{kOtherExecutableWarning} : Texts{});
  }
}

TEST_F(EditorTest, EntriesAreEditedDeletedAndRunFromThePageToolbar) {
  const std::string first = Script("first.Velmora");
  const std::string second = Script("second.Velmora");
  const std::string replacement = Script("replacement.Velmora");
  WriteList(kSectionFiveMinute, {first, second});
  auto editor = OpenSchedule();
  auto* list = Find<QListWidget>(*editor, "lbFive");
  // With no row selected, delete, edit and run start disabled; selecting a row enables them, which
  // Click checks.
  for (const char* name : {"btnDeleteFive", "btnEditFive", "btnRunFive"}) {
    EXPECT_FALSE(Find<QToolButton>(*editor, name)->isEnabled()) << name;
  }
  list->setCurrentRow(1);
  Click(*editor, "btnRunFive");
  EXPECT_EQ(launcher.started, (Texts{second}));

  // Edit reopens the add-script dialog and replaces the selected row in place.
  dialogs.Then(ChooseFile(replacement));
  Click(*editor, "btnEditFive");
  EXPECT_EQ(Items(*list), (Texts{first, replacement}));
  EXPECT_EQ(dialogs.shown, (Texts{"dlgAddScript"}));

  list->setCurrentRow(0);
  Click(*editor, "btnDeleteFive");
  EXPECT_EQ(Items(*list), (Texts{replacement}));
  EXPECT_EQ(dialogs.shown.size(), 1u);  // deleting asks nothing

  // Cancel discards every edit, so the file still holds the two original entries.
  Click(*editor, "CancelButton");
  EXPECT_EQ(editor->result(), QDialog::Rejected);
  EXPECT_EQ(ReadList(kSectionFiveMinute), (EntryList{first, second}));
}

TEST_F(EditorTest, AFileWatchTakesTheWatchedFilesCurrentStampWhenAddedAndWhenEdited) {
  const std::string watched = Script("data.csv");
  const std::string script = Script("import.Velmora");
  testing::SetModified(watched, 2026, 3, 1, 9, 0, 0);
  auto editor = OpenSchedule();
  dialogs.Then(Fill([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "File Monitor Entry");
    Type(dialog, "feFileEdit", watched);
    EXPECT_EQ(Find<QLineEdit>(dialog, "txtCheckSum")->text().toStdString(), std::to_string(FileAge(watched)));
    Type(dialog, "feScriptEdit", script);
  }));
  Click(*editor, "btnAddFile");
  auto* watches = Find<QTreeWidget>(*editor, "lvFile");
  ASSERT_EQ(watches->topLevelItemCount(), 1);
  EXPECT_EQ(Row(*watches, 0), (Texts{watched, std::to_string(FileAge(watched)), script}));

  // Moving the modification time before the edit checks that the stamp is read again from the
  // file, not kept from the add.
  testing::SetModified(watched, 2026, 3, 2, 9, 0, 0);
  watches->setCurrentItem(watches->topLevelItem(0));
  dialogs.Then(Accept());
  Click(*editor, "btnEditFile");
  EXPECT_EQ(Row(*watches, 0), (Texts{watched, std::to_string(FileAge(watched)), script}));
  // The edited row stays selected after the entry dialog closes.
  EXPECT_TRUE(watches->topLevelItem(0)->isSelected());

  Click(*editor, "btnRunFile");
  EXPECT_EQ(launcher.started, (Texts{script}));
  Click(*editor, "OKButton");
  EXPECT_EQ(ReadList(kSectionFile), (EntryList{watched + "|" + std::to_string(FileAge(watched)) + "|" + script}));
}

TEST_F(EditorTest, AnExactTimeStartsAtTheCurrentTimeAndAnyHourUpTo59IsKept) {
  // With the fake clock at 13:47:12, a new entry's spin boxes start at 13 and 47, and the seconds
  // are dropped.
  clock.Set(13, 47, 12);
  const std::string script = Script("seven.Velmora");
  auto editor = OpenSchedule();
  dialogs.Then(Fill([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Exact Time Entry Editor");
    auto* hour = Find<QSpinBox>(dialog, "seHour");
    auto* minute = Find<QSpinBox>(dialog, "seMinute");
    EXPECT_EQ(hour->value(), 13);
    EXPECT_EQ(minute->value(), 47);
    EXPECT_EQ(hour->maximum(), 59);
    EXPECT_EQ(minute->maximum(), 59);
    hour->setValue(7);
    minute->setValue(5);
    Type(dialog, "feFilenameEdit", script);
  }));
  Click(*editor, "btnAddTime");
  auto* times = Find<QTreeWidget>(*editor, "lvTime");
  ASSERT_EQ(times->topLevelItemCount(), 1);
  EXPECT_EQ(Row(*times, 0), (Texts{"7", "5", script}));

  times->setCurrentItem(times->topLevelItem(0));
  dialogs.Then(Fill([](QDialog& dialog) {
    EXPECT_EQ(Find<QSpinBox>(dialog, "seHour")->value(), 7);
    Find<QSpinBox>(dialog, "seHour")->setValue(30);
  }));
  Click(*editor, "btnEditTime");
  // This answer returns Rejected itself, so the minute change to 0 is discarded and the row keeps
  // minute 5.
  dialogs.Then([](QDialog& dialog) {
    Find<QSpinBox>(dialog, "seMinute")->setValue(0);
    return static_cast<int>(QDialog::Rejected);
  });
  Click(*editor, "btnEditTime");
  EXPECT_EQ(Row(*times, 0), (Texts{"30", "5", script}));
  Click(*editor, "OKButton");
  EXPECT_EQ(ReadList(kSectionExact), (EntryList{"30|5|" + script}));
}

TEST_F(EditorTest, OkWritesEveryListItHoldsAndCancelLeavesTheFileAlone) {
  // The seven simple lists, paired by index with sections; the file and exact lists are not filled
  // and must still be written with Count=0.
  const char* buttons[] = {"btnAddHour", "btnAddHalf", "btnAddQuarter", "btnAddFive",
                           "btnAddApp",  "btnAddAppStop", "btnAddNewDay"};
  const std::string_view sections[] = {kSectionHour,     kSectionHalf,    kSectionQuarter, kSectionFiveMinute,
                                       kSectionAppStart, kSectionAppStop, kSectionNewDay};
  const std::string script = Script("job.Velmora");
  WriteValue(kSectionOptions, kKeySuspended, "1");
  const std::string before = ReadBytes(schedule);

  // The first pass cancels and must leave the file byte for byte unchanged. The second adds the
  // same script to each list and accepts, and the Suspended option must survive that rewrite.
  for (bool ok : {false, true}) {
    auto editor = OpenSchedule();
    for (const char* button : buttons) {
      dialogs.Then(ChooseFile(script));
      Click(*editor, button);
    }
    Click(*editor, ok ? "OKButton" : "CancelButton");
    if (!ok) {
      EXPECT_EQ(ReadBytes(schedule), before);
    }
  }
  for (std::string_view section : sections) EXPECT_EQ(ReadList(section), (EntryList{script})) << section;
  EXPECT_EQ(ReadList(kSectionFile), EntryList{});
  EXPECT_EQ(ReadValue(kSectionFile, "Count"), "0");
  EXPECT_EQ(ReadValue(kSectionExact, "Count"), "0");
  EXPECT_EQ(ReadValue(kSectionOptions, kKeySuspended), "1");
}

TEST_F(EditorTest, AFileThatCannotBeWrittenKeepsTheEditorOpenWithItsChanges) {
  WriteList(kSectionHour, {"/old.Velmora"});
  // A read-only file makes OK fail: one Cannot write message is shown and answered by the queued
  // Accept, and the editor does not accept. The permissions are restored at the end.
  chmod(schedule.c_str(), 0444);
  auto editor = OpenSchedule();
  dialogs.Then(Accept());
  Click(*editor, "OKButton");
  EXPECT_NE(editor->result(), QDialog::Accepted);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find("Cannot write"), std::string::npos);
  chmod(schedule.c_str(), 0644);
}

TEST_F(EditorTest, TheFavouritesEditorKeepsTheFavList) {
  const std::string first = Script("first.Velmora");
  const std::string second = Script("second.Velmora");
  WriteList(kSectionFav, {first});
  // Each pass adds second, runs first, deletes first, edits second into first and adds second
  // again, giving [first, second]. The cancelled pass leaves the file at [first], so both passes
  // start alike, and the launcher sees first once per pass.
  for (bool ok : {false, true}) {
    TfrmDLGFav editor(schedule, context);
    EXPECT_EQ(editor.windowTitle(), "Favorite Scripts Configuration");
    auto* list = Find<QListWidget>(editor, "lbFive");
    EXPECT_EQ(Items(*list), (Texts{first}));
    dialogs.Then(ChooseFile(second));
    Click(editor, "btnAdd");
    list->setCurrentRow(0);
    Click(editor, "btnRun");
    Click(editor, "btnDelete");
    EXPECT_EQ(Items(*list), (Texts{second}));
    list->setCurrentRow(0);
    dialogs.Then(ChooseFile(first));
    Click(editor, "btnEdit");
    dialogs.Then(ChooseFile(second));
    Click(editor, "btnAdd");
    Click(editor, ok ? "OKButton" : "CancelButton");
  }
  EXPECT_EQ(launcher.started, (Texts{first, first}));
  EXPECT_EQ(ReadList(kSectionFav), (EntryList{first, second}));
}

TEST(DialogLayerTest, ARealMessageBoxCanBeAnsweredByPressingItsButton) {
  testing::Application();
  TDialogLayer real;
  QString seen;
  // singleShot(0) runs once the modal box's event loop is running, because ShowMessage blocks
  // until the box is closed.
  QTimer::singleShot(0, [&seen] {
    auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  real.ShowMessage(nullptr, QString::fromLatin1(kOtherExecutableWarning));
  EXPECT_EQ(seen, kOtherExecutableWarning);
}

TEST(DialogLayerTest, PipeFiltersBecomeQtNameFilters) {
  // Each description and pattern pair of the pipe filter becomes one entry with its patterns in
  // parentheses; the any-file entry ends in (*), which matches every name in Qt.
  EXPECT_EQ(QtNameFilters(QString::fromLatin1(kEntryFileFilter)),
            (QStringList{"Velmora and Executable Files (*.Velmora *.Velquick *.Velolder *.exe *.com *.cmd *.lnk)",
                         "Any File (*.*) (*)"}));
}

}  // namespace
}  // namespace velmora::scheduler
