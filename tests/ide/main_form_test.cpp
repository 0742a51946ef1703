/*
 * Drives the main window through IdeFixture: command-line opening, editing and saving, keys, the
 * enabling done in UpdateStep, the questions asked on close, the recent and window menus, files
 * handed to the desktop, and the insert commands. Dialog answers are queued with dialogs.Then in
 * the order the form shows them, and the fixture's TearDown fails a test that leaves one unused.
 * The helpers read tab captions, type at the caret through Scintilla, and fill a menu before
 * reading it.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "ide/source_frame.h"
#include "tests/ide/ide_support.h"

namespace velmora::ide::testing {
namespace {

using Texts = std::vector<std::string>;

class MainFormTest : public IdeFixture {
 protected:
  Texts TabCaptions() {
    Texts captions;
    for (int i = 0; i < Form().Tabs()->count(); ++i) captions.push_back(Form().Tabs()->tabText(i).toStdString());
    return captions;
  }
  // SCI_ADDTEXT inserts the bytes at the caret as typing does, so the editor becomes modified; the
  // length is given in bytes.
  void Type(TframeSource& frame, const std::string& text) {
    frame.Editor()->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, text.size(), text.c_str());
  }
  Texts Menu(const char* name) {
    auto* menu = Form().findChild<QMenu*>(QString::fromLatin1(name));
    // Menus are built when they open, so aboutToShow is raised before the actions are read; the
    // name must match an existing menu.
    emit menu->aboutToShow();
    Texts items;
    for (const QAction* action : menu->actions()) items.push_back(action->text().toStdString());
    return items;
  }
};

TEST_F(MainFormTest, TheCommandLineOpensScriptsInAnyLetterCaseAndSkipsMissingOnes) {
  const std::string lower = Write("lower.velmora", "begin end.");
  const std::string include = Write("lib.VELPART", "procedure P; begin end;");
  // The missing script in the middle is skipped without a question, and the last file opened
  // becomes the current tab.
  Form().FormCreate({QString::fromStdString(lower), QString::fromStdString(File("gone.Velmora")),
                     QString::fromStdString(include)});
  EXPECT_EQ(TabCaptions(), (Texts{"lower.velmora", "lib.VELPART"}));
  EXPECT_EQ(Form().Tabs()->currentIndex(), 1);
  EXPECT_EQ(Form().ActiveEditor()->TabImage(), kImageInclude);
  // The recent list is newest first, so the include opened last heads it.
  EXPECT_EQ(Form().Recent().Read(kFileList), (Texts{include, lower}));

  dialogs.Then(Accept());
  // A missing project file, unlike a missing script, is answered with a message that names the
  // path.
  Form().FormCreate({QString::fromStdString(File("gone.Velbook"))});
  EXPECT_EQ(dialogs.messages, Texts{"That file doesn't exist\n" + File("gone.Velbook")});
}

TEST_F(MainFormTest, EditAndSaveAppliesTheFirstLineRuleAndClearsModified) {
  TframeSource& frame = Open(Write("my-first script.Velmora", "unit Old;\nbegin\nend.\n"));
  EXPECT_EQ(frame.TabImage(), kImageScript);
  EXPECT_FALSE(frame.Modified());
  frame.Editor()->setCursorPosition(1, 5);
  Type(frame, "\n  WriteLn('hi');");
  EXPECT_TRUE(frame.Modified());
  EXPECT_EQ(frame.TabImage(), kImageModified);

  Trigger("actFileSave");
  // Saving rewrites the first line after the file name, with the dash and blank dropped, and ends
  // every line with LF; the editor itself holds no final line break.
  EXPECT_EQ(ReadBytes(File("my-first script.Velmora")), "program myfirstscript;\nbegin\n  WriteLn('hi');\nend.\n");
  EXPECT_EQ(Text(frame), "program myfirstscript;\nbegin\n  WriteLn('hi');\nend.");
  EXPECT_FALSE(frame.Modified());
  EXPECT_EQ(frame.TabImage(), kImageScript);
  EXPECT_EQ(Form().Tabs()->tabText(0), "my-first script.Velmora");
}

TEST_F(MainFormTest, KeysTypedIntoTheEditorReachItAndTheWindowsCommands) {
  TframeSource& frame = Open(Write("keys.Velmora", "end."));
  Form().show();
  // Key presses reach the window's shortcuts only once the window is shown and active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
  frame.Editor()->setFocus();
  QTest::keyClicks(frame.Editor(), "begin ");
  QTest::keyClick(frame.Editor(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadBytes(File("keys.Velmora")), "begin end.\n");
  // The fake host reports this text as the run's messages; F9 must end in exactly one run call.
  runner.next.messages = "1|1| oops | Error\n";
  QTest::keyClick(frame.Editor(), Qt::Key_F9);
  EXPECT_EQ(runner.calls, Texts{"run"});
  // Alt+D inserts the date: no menu or page takes that letter for itself.
  frame.Editor()->setFocus();
  QTest::keyClick(frame.Editor(), Qt::Key_D, Qt::AltModifier);
  const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
  EXPECT_EQ(frame.Editor()->text(), QStringLiteral("begin ") + today + QStringLiteral("end.")) << frame.Editor()->text().toStdString();
}

// A new blank editor copies the template file, takes the caption Untitled and counts as modified
// from the start.
TEST_F(MainFormTest, ABlankScriptStartsFromTheTemplateAndSavesThroughSaveAs) {
  Write("velpad.Velmora", "program Untitled;\nbegin\nend.\n");
  Trigger("actFileNewBlank");
  TframeSource* frame = Form().ActiveEditor();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Text(*frame), "program Untitled;\nbegin\nend.");
  EXPECT_EQ(Form().Tabs()->tabText(0), "Untitled");
  EXPECT_TRUE(frame->Modified());

  // An untitled editor has no path, so saving goes through the dialog named dlgSave.
  dialogs.Then([this](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "dlgSave");
    return ChooseFile(File("fresh"))(dialog);
  });
  Trigger("actFileSave");
  // Save As adds the default extension and keeps the first line as it is.
  EXPECT_EQ(ReadBytes(File("fresh.Velmora")), "program Untitled;\nbegin\nend.\n");
  EXPECT_EQ(Form().Tabs()->tabText(0), "fresh.Velmora");
  EXPECT_FALSE(frame->Modified());
  EXPECT_EQ(Form().Recent().Read(kFileList), Texts{File("fresh.Velmora")});
}

TEST_F(MainFormTest, CommandsFollowTheActiveTabWithinTheUpdateStep) {
  // With no editor open, every editing command and the big save button are off after an update
  // step.
  Form();
  Form().UpdateStep();
  const char* editing[] = {"actEditCut", "actEditFind", "actEditInsertDate", "actExecuteRun", "actFileSave",
                           "actFileExportHTML", "actFileClose", "actWindowSaveAll"};
  for (const char* name : editing) EXPECT_FALSE(Form().Action(name)->isEnabled()) << name;
  EXPECT_FALSE(Find<QToolButton>(Form(), "btnBigSave")->isEnabled());
  EXPECT_FALSE(Form().Action("actProjectSave")->isEnabled()) << "no project is open";
  EXPECT_TRUE(Form().Action("actProjectNew")->isEnabled());
  EXPECT_EQ(Form().windowTitle(), "Velpad");

  Trigger("actFileNewBlank");
  for (const char* name : editing) EXPECT_TRUE(Form().Action(name)->isEnabled()) << name;
  EXPECT_TRUE(Find<QToolButton>(Form(), "btnBigSave")->isEnabled());
  // The enabling above came from calling UpdateStep directly; tmrUpdate's interval is 500 ms.
  EXPECT_EQ(Find<QTimer>(Form(), "tmrUpdate")->interval(), 500);
}

TEST_F(MainFormTest, ActionsCarryTheirCaptionsAndKeys) {
  const std::pair<const char*, const char*> keys[] = {
      {"actFileNewBlank", "Ctrl+N"},       {"actFileSaveAs", "F12"},        {"actFileClose", "Ctrl+F4"},
      {"actProjectOpen", "Ctrl+Shift+0"},  {"actEditReplace", "Ctrl+H"},    {"actEditInsertFile", "Shift+Alt+F"},
      {"actExecuteSyntax", "Ctrl+F9"},     {"actExecuteStop", "Ctrl+Shift+F9"},
      {"actWindowSaveAll", "Ctrl+Shift+Alt+F4"}, {"actHelpAbout", "Ctrl+F1"}};
  for (const auto& [name, key] : keys) {
    // Each key text is parsed into a QKeySequence, so the texts above must use Qt's portable key
    // names.
    EXPECT_EQ(Form().Action(name)->shortcut(), QKeySequence(QString::fromLatin1(key))) << name;
  }
  // The ampersand marks the letter that Qt underlines as the accelerator.
  EXPECT_EQ(Form().Action("actFileExportHTML")->text(), "Export to &Html");
  EXPECT_EQ(Form().Action("actEditInsertDir")->text(), "Insert D&irectory");
}

TEST_F(MainFormTest, StepStopAndBindAreNotYetThere) {
  Trigger("actFileNewBlank");
  dialogs.Then(Accept());
  Trigger("actExecuteBind");
  EXPECT_EQ(dialogs.messages, Texts{"Not Yet Implemented In Current Version\nPlease keep a regular eye on the "
                                    "website,\navailable from the Help/Links Menu"});
}

TEST_F(MainFormTest, ClosingAsksForEveryModifiedEditorFromTheLastTab) {
  TframeSource& first = Open(Write("one.Velmora", "begin end."));
  Type(first, "x");
  TframeSource& second = Open(Write("two.Velmora", "begin end."));
  Type(second, "y");
  Open(Write("three.Velmora", "unchanged"));

  // Close walks the tabs from the last one. three.Velmora is unchanged and raises no question, so
  // only two answers are queued.
  Texts questions;
  dialogs.Then(Answer(false, &questions));  // two: No
  dialogs.Then(Answer(true, &questions));   // one: Yes, saved
  EXPECT_TRUE(Form().close());
  EXPECT_EQ(questions, (Texts{"File changed do you wish to save?\n" + File("two.Velmora"),
                              "File changed do you wish to save?\n" + File("one.Velmora")}));
  // Yes saved one.Velmora with the typed x and a final LF; No left two.Velmora as it was written,
  // without one.
  EXPECT_EQ(ReadBytes(File("one.Velmora")), "xbegin end.\n");
  EXPECT_EQ(ReadBytes(File("two.Velmora")), "begin end.");
  EXPECT_EQ(Form().Tabs()->count(), 0);
}

TEST_F(MainFormTest, ASaveTheUserCancelsKeepsTheEditorAndTheWindow) {
  Trigger("actFileNewBlank");
  // Yes to saving, then a cancelled Save As: the close is refused and the editor stays open.
  dialogs.Then(Answer(true));
  dialogs.Then(velmora::testing::Reject());  // the Save As dialog
  EXPECT_FALSE(Form().close());
  EXPECT_EQ(Form().Tabs()->count(), 1);
}

TEST_F(MainFormTest, ASettingsFileThatCannotBeWrittenNeverStopsASave) {
  // The settings file lies in a folder that does not exist, and the template, help and snippet
  // paths are empty.
  TfrmMain form({dialogs, runner, File("no-folder/velpad.ini"), "", "", ""});
  const std::string script = Write("s.Velmora", "a");
  dialogs.Then(Accept());  // the recent list cannot be written while opening
  form.FormCreate({QString::fromStdString(script)});
  TframeSource* frame = form.ActiveEditor();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(form.Tabs()->tabText(0), "s.Velmora");
  frame->Editor()->insert("b");
  dialogs.Then(Accept());
  form.Action("actFileSave")->trigger();
  EXPECT_EQ(ReadBytes(script), "ba\n");
  EXPECT_FALSE(frame->Modified());
  // One message comes from opening and one from saving; neither stops the file from being written.
  EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(MainFormTest, RecentFilesMenuShowsScriptsOnlyAndOpensThem) {
  const std::string script = Write("a&b.Velmora", "begin end.");
  Form().Recent().Add(kFileList, File("proj.Velbook"));
  Form().Recent().Add(kFileList, script);
  // The project file in the recent list is left out. The ampersand is doubled so that the menu
  // shows it instead of taking it as an accelerator.
  EXPECT_EQ(Menu("popFileMRU"), Texts{"a&&b.Velmora"});
  Form().findChild<QMenu*>(QStringLiteral("popFileMRU"))->actions().front()->trigger();
  EXPECT_EQ(TabCaptions(), Texts{"a&b.Velmora"});
  EXPECT_EQ(Menu("popWindows"), Texts{"a&&b.Velmora"});
}

TEST_F(MainFormTest, OtherFilesGoToTheDesktopAndHtmlPagesNowhere) {
  const std::string picture = Write("pic.png", "PNG");
  const std::string notes = Write("notes.txt", "text");
  Form().OpenFileInEditor(picture);
  Form().OpenFileInEditor(notes);
  Form().OpenFileInEditor(Write("page.htm", "<p>"));
  // Pictures and text files go to the desktop as file URLs; the .htm file is neither opened there
  // nor given a tab.
  EXPECT_EQ(dialogs.opened, (Texts{"file://" + picture, "file://" + notes}));
  EXPECT_EQ(Form().Tabs()->count(), 0);
}

TEST_F(MainFormTest, HelpAndLinksOpenWithTheDesktop) {
  Form().Action("actHelpContents")->trigger();
  Form().Action("actHelpLanguageReference")->trigger();
  Form().Action("actLinksTorvane")->trigger();
  EXPECT_EQ(dialogs.opened, (Texts{"file://" + File("Help/Welcome.html"),
                                   "file://" + File("Help/Language Reference.html"), kDefaultEngineSite}));
  // The addresses are settings.
  WriteBytes(File("velpad.ini"), "[Links]\r\nMakerSite=https://example.org/velmora\r\n");
  // The link is read from the settings file when the action fires, not when the form was built.
  Form().Action("actLinksHalvorn")->trigger();
  EXPECT_EQ(dialogs.opened.back(), "https://example.org/velmora");
}

TEST_F(MainFormTest, InsertCommandsReplaceTheSelection) {
  TframeSource& frame = Open(Write("ins.Velmora", "AB"));
  const std::string inserted = Write("inserted.txt", "text of a file");
  // The selection covers the single letter A, which the inserted file's text replaces.
  frame.Editor()->setSelection(0, 0, 0, 1);
  dialogs.Then(ChooseFile(inserted));
  Trigger("actEditInsertFile");
  EXPECT_EQ(Text(frame), "text of a fileB");
  dialogs.Then(ChooseFile(inserted));
  Trigger("actEditInsertFilename");
  // The path of the chosen file is inserted at the caret, which sits after the text inserted
  // before.
  EXPECT_EQ(Text(frame), "text of a file" + inserted + "B");
}

}  // namespace
}  // namespace velmora::ide::testing
