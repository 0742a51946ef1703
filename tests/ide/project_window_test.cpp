// Projects, to-dos and snippets in Velpad's window on the offscreen platform: the commands
// through their actions and buttons, the dialogs answered as a user would.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "ide/project_dialogs.h"
#include "ide/project_manager.h"
#include "ide/snipet_manager.h"
#include "tests/ide/ide_support.h"

namespace velmora::ide::testing {
namespace {

using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

class ProjectWindowTest : public IdeFixture {
 protected:
  // Every test gets work/lib for project files and a template script, which Add Script copies.
  void SetUp() override {
    IdeFixture::SetUp();
    fs::create_directories(dir.Path() / "work" / "lib");
    Write("velpad.Velmora", "program Untitled;\nbegin\nend.\n");
  }

  // These are the same paths IdeFixture gives its form, so a second window reads the same
  // settings, recent lists and snippet folder.
  TMainContext Context() {
    return {dialogs, runner, File("velpad.ini"), File("velpad.Velmora"), File("Help"), File("Snipet")};
  }

  // Every file node as "Category/caption=stored path", in tree order.
  static Texts Tree(const TfrmMain& form) {
    Texts nodes;
    auto* tree = Find<QTreeWidget>(form, "tvProject");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* category = tree->topLevelItem(i);
      for (int j = 0; j < category->childCount(); ++j) {
        // File nodes are TMyTreeNode items; FilePath is the entry as stored in the project, not
        // the full path.
        const auto* node = dynamic_cast<const TMyTreeNode*>(category->child(j));
        EXPECT_NE(node, nullptr);
        nodes.push_back(category->text(0).toStdString() + "/" + node->text(0).toStdString() + "=" + node->FilePath());
      }
    }
    return nodes;
  }
  // Every to-do as "[x] date|title|notes".
  static Texts ToDoRows(const TfrmMain& form) {
    Texts rows;
    auto* list = Find<QTreeWidget>(form, "lvToDo");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list->topLevelItem(i);
      // Column 0 holds the date, column 1 the title and column 2 the notes; the box in column 0 is
      // the done mark.
      rows.push_back(std::string(item->checkState(0) == Qt::Checked ? "[x] " : "[ ] ") + item->text(0).toStdString() +
                     "|" + item->text(1).toStdString() + "|" + item->text(2).toStdString());
    }
    return rows;
  }
  static Texts TabCaptions(const TfrmMain& form) {
    Texts captions;
    for (int i = 0; i < form.Tabs()->count(); ++i) captions.push_back(form.Tabs()->tabText(i).toStdString());
    return captions;
  }
  static QTreeWidgetItem* Node(const TfrmMain& form, int category, int child = -1) {
    QTreeWidgetItem* node = Find<QTreeWidget>(form, "tvProject")->topLevelItem(category);
    // A negative child gives the category item itself.
    return child < 0 ? node : node->child(child);
  }
  void Click(const char* button) {
    // Buttons are enabled in the update step, so it runs before the check and the click.
    Form().UpdateStep();
    auto* widget = Find<QToolButton>(Form(), button);
    ASSERT_TRUE(widget->isEnabled()) << button << " is disabled";
    widget->click();
  }
  // A project file written by hand, opened from the command line.
  void OpenProjectFile(const std::string& name, const std::string& text) {
    // A .Velbook path given to FormCreate opens as the project.
    Form().FormCreate({QString::fromStdString(Write(name, text))});
  }
  // Dates are compared in the same short form the window writes.
  static std::string Today() { return ShortDate(QDate::currentDate()); }
};

// Fills the to-do dialog as a user types.
velmora::testing::DialogAnswer ToDoAnswer(bool done, const std::string& title, const std::string& notes) {
  return Fill([=](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "To Do Edit");
    Find<QCheckBox>(dialog, "chkToDo_Complete")->setChecked(done);
    Find<QLineEdit>(dialog, "txtProject_Name1")->setText(QString::fromStdString(title));
    Find<QPlainTextEdit>(dialog, "memToDo_Notes")->setPlainText(QString::fromStdString(notes));
  });
}

TEST_F(ProjectWindowTest, AProjectComesBackWithItsFilesEditorsAndDesktop) {
  // The chosen name gets .Velbook added; the project becomes current and is listed as recent
  // before any file exists.
  dialogs.Then(ChooseFile(File("work/demo")));
  Trigger("actProjectNew");
  const std::string project = File("work/demo.Velbook");
  EXPECT_EQ(Form().ProjectFileName(), project);
  EXPECT_EQ(Form().Recent().Read(kProjectList), Texts{project});
  EXPECT_FALSE(fs::exists(project)) << "nothing is written before the first save";

  dialogs.Then(ChooseFile(File("work/main")));
  Trigger("actProjectAddScript");
  // Add Script copies the template to the chosen path with .Velmora added.
  EXPECT_EQ(ReadBytes(File("work/main.Velmora")), "program Untitled;\nbegin\nend.\n") << "a copy of the template";
  dialogs.Then(ChooseFile(File("work/lib/io")));
  Trigger("actProjectAddInclude");
  const std::string include = ReadBytes(File("work/lib/io.Velpart"));
  // The include is written with LF endings, and its first line names the file.
  EXPECT_EQ(include.substr(0, 30), "// Include File : io.Velpart\n/");
  EXPECT_NE(include.find("\n// Created By   : " + CurrentUserName() + "\n   \n\n\n{EOF}\n"), std::string::npos) << include;
  const std::string picture = Write("work/logo.PNG", "PNG");
  dialogs.Then(ChooseFile(picture));
  // A file added through Add File is filed by its extension, here under Images.
  Trigger("actProjectAddFile");

  // The tree lists categories in the order Scripts, Includes, Images, and each entry is stored
  // relative to work/.
  EXPECT_EQ(Tree(Form()), (Texts{"Scripts/main.Velmora=main.Velmora", "Includes/io.Velpart=lib/io.Velpart",
                                 "Images/logo.PNG=logo.PNG"}));
  EXPECT_EQ(TabCaptions(Form()), (Texts{"main.Velmora", "io.Velpart"})) << "a new script and include open";
  Form().Tabs()->setCurrentIndex(0);
  Form().SetToolPanelWidth(320);
  Form().resize(1100, 760);
  EXPECT_TRUE(Form().ProjectModified());
  // While the project is modified, the title shows the project path and the word Modified.
  EXPECT_EQ(Form().windowTitle().toStdString(), "[" + project + "] - (Modified) - Velpad");

  Trigger("actProjectSave");
  EXPECT_FALSE(Form().ProjectModified());
  Form().UpdateStep();
  EXPECT_EQ(Form().windowTitle().toStdString(), "[" + project + "] - Velpad");
  const std::string saved = ReadBytes(project);
  // Save writes all three entries and the two open editors as the desktop, with IDX 0 for the
  // first tab and the panel width set above.
  EXPECT_NE(saved.find("[Files]\r\nCount=3\r\n1=main.Velmora\r\n2=lib/io.Velpart\r\n3=logo.PNG\r\n"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("[Desktop]\r\nCount=2\r\n1=main.Velmora\r\n2=lib/io.Velpart\r\nIDX=0\r\nPanel=320\r\n"),
            std::string::npos)
      << saved;
  EXPECT_TRUE(Form().close());

  // A fresh window over the same context opens the saved file and must restore the tree, tabs,
  // current tab, panel width and size, unmodified.
  TfrmMain again(Context());
  again.FormCreate({QString::fromStdString(project)});
  EXPECT_EQ(again.ProjectFileName(), project);
  EXPECT_FALSE(again.ProjectModified());
  EXPECT_EQ(Tree(again), Tree(Form()));
  EXPECT_EQ(TabCaptions(again), (Texts{"main.Velmora", "io.Velpart"}));
  EXPECT_EQ(again.Tabs()->currentIndex(), 0);
  EXPECT_EQ(again.ToolPanelWidth(), 320);
  EXPECT_EQ(again.size(), QSize(1100, 760));
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  // Showing the window lays out the splitter, and its first pane must still get 320.
  EXPECT_EQ(Find<QSplitter>(again, "splitMain")->sizes().value(0), 320) << "the panel keeps its width when shown";

  // A picture in the tree opens with the desktop's handler.
  Find<QTreeWidget>(again, "tvProject")->setCurrentItem(Node(again, 2, 0));
  again.Action("actProjectEdit")->trigger();
  EXPECT_EQ(dialogs.opened, Texts{"file://" + picture});
  // The test expects that opening an entry marks the project modified.
  EXPECT_TRUE(again.ProjectModified());
}

TEST_F(ProjectWindowTest, TheSecondOfThreeEditorsIsActiveAgainAfterReopening) {
  for (const char* name : {"a", "b", "c"}) Write(std::string("work/") + name + ".Velmora", name);
  OpenProjectFile("work/three.Velbook",
                  "[Desktop]\r\nCount=3\r\n1=a.Velmora\r\n2=b.Velmora\r\n3=c.Velmora\r\nIDX=1\r\n");
  EXPECT_EQ(TabCaptions(Form()), (Texts{"a.Velmora", "b.Velmora", "c.Velmora"}));
  EXPECT_EQ(Form().Tabs()->currentIndex(), 1);
  EXPECT_EQ(Form().ToolPanelWidth(), 265) << "the default panel width";
}

TEST_F(ProjectWindowTest, AMissingProjectFileSaysSoAndKeepsTheOpenProject) {
  OpenProjectFile("work/keep.Velbook", "[Files]\r\nCount=0\r\n");
  dialogs.Then(Accept());
  // Opening a missing project only shows the message; the open project stays.
  Form().OpenProject(File("work/gone.Velbook"));
  EXPECT_EQ(dialogs.messages, Texts{"That file doesn't exist\n" + File("work/gone.Velbook")});
  EXPECT_EQ(Form().ProjectFileName(), File("work/keep.Velbook"));

  // A new project never saved stands in the project list and is missing when chosen there.
  dialogs.Then(ChooseFile(File("work/never")));
  Trigger("actProjectNew");
  // New adds the project to the recent list at once, although nothing is written until a save.
  auto* menu = Find<QMenu>(Form(), "popProjectMRU");
  emit menu->aboutToShow();
  ASSERT_EQ(menu->actions().front()->text(), "never.Velbook");
  dialogs.Then(Accept());
  menu->actions().front()->trigger();
  EXPECT_EQ(dialogs.messages.back(), "That file doesn't exist\n" + File("work/never.Velbook"));
}

TEST_F(ProjectWindowTest, EntriesWhoseFilesAreGoneStayInTheProject) {
  const std::string here = Write("work/here.Velmora", "begin end.");
  OpenProjectFile("work/old.Velbook",
                  "[Files]\r\nCount=3\r\n1=gone.Velmora\r\n2=here.Velmora\r\n3=lib\\gone.png\r\n"
                  "[Desktop]\r\nCount=3\r\n1=gone.Velmora\r\n2=here.Velmora\r\n3=\r\nIDX=1\r\n");
  EXPECT_EQ(Tree(Form()), (Texts{"Scripts/gone.Velmora=gone.Velmora", "Scripts/here.Velmora=here.Velmora",
                                 "Images/gone.png=lib/gone.png"}));
  EXPECT_EQ(Node(Form(), 0, 0)->foreground(0).color(), QColor(Qt::gray)) << "a missing file is greyed";
  // Only the desktop entry whose file exists opens; missing and empty ones are passed over.
  EXPECT_EQ(TabCaptions(Form()), Texts{"here.Velmora"});
  EXPECT_EQ(Form().Tabs()->currentIndex(), 0) << "the saved active editor, though the one before it is gone";

  // Opening a missing entry does nothing; saving keeps it for when the file is back.
  Find<QTreeWidget>(Form(), "tvProject")->setCurrentItem(Node(Form(), 0, 0));
  Trigger("actProjectEdit");
  EXPECT_EQ(TabCaptions(Form()), Texts{"here.Velmora"});
  Trigger("actProjectSave");
  // Saving writes the missing entries back unchanged, with the backslash turned into a slash.
  EXPECT_NE(ReadBytes(File("work/old.Velbook")).find("1=gone.Velmora\r\n2=here.Velmora\r\n3=lib/gone.png\r\n"),
            std::string::npos);
}

TEST_F(ProjectWindowTest, DeletingRemovesFileEntriesOnlyAndLeavesTheFile) {
  const std::string script = Write("work/s.Velmora", "x");
  OpenProjectFile("work/d.Velbook", "[Files]\r\nCount=1\r\n1=s.Velmora\r\n");
  auto* tree = Find<QTreeWidget>(Form(), "tvProject");
  tree->setCurrentItem(Node(Form(), 0));
  Trigger("actProjectDelete");  // a category: no question, nothing removed
  EXPECT_EQ(Tree(Form()).size(), 1u);

  tree->setCurrentItem(Node(Form(), 0, 0));
  Texts questions;
  // No leaves both the entry and the modified state as they were.
  dialogs.Then(Answer(false, &questions));
  Trigger("actProjectDelete");
  EXPECT_EQ(Tree(Form()).size(), 1u);
  EXPECT_FALSE(Form().ProjectModified());
  dialogs.Then(Answer(true, &questions));
  Trigger("actProjectDelete");
  EXPECT_EQ(questions, (Texts{"Are you sure?", "Are you sure?"}));
  EXPECT_EQ(Tree(Form()), Texts{});
  EXPECT_TRUE(Form().ProjectModified());
  EXPECT_TRUE(fs::exists(script));
}

TEST_F(ProjectWindowTest, ToDosAreAddedTickedEditedDeletedAndStoredInTheProject) {
  OpenProjectFile("work/t.Velbook", "[Files]\r\nCount=0\r\n");
  // The notes hold a line break, which the list shows as a blank, as it would be stored.
  dialogs.Then(ToDoAnswer(false, "Write tests", "for the tree\nand the list"));
  Click("btnAddToDo");
  dialogs.Then(ToDoAnswer(true, "Ship it", ""));
  Click("btnAddToDo");
  EXPECT_EQ(ToDoRows(Form()), (Texts{"[ ] " + Today() + "|Write tests|for the tree and the list",
                                     "[x] " + Today() + "|Ship it|"}));
  EXPECT_TRUE(Form().ProjectModified());
  // Saving clears the modified state, so the tick below counts as a change of its own.
  Trigger("actProjectSave");

  // Ticking the box is a change to keep.
  auto* list = Find<QTreeWidget>(Form(), "lvToDo");
  list->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(Form().ProjectModified());

  list->setCurrentItem(list->topLevelItem(1));
  // The edit dialog opens filled in from the selected entry.
  dialogs.Then(Fill([](QDialog& dialog) {
    EXPECT_TRUE(Find<QCheckBox>(dialog, "chkToDo_Complete")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(dialog, "txtProject_Name1")->text(), "Ship it");
    Find<QLineEdit>(dialog, "txtProject_Name1")->setText("Ship it on Friday");
  }));
  Click("btnEditToDo");
  // Editing keeps the edited entry selected.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
  EXPECT_EQ(ToDoRows(Form())[1], "[x] " + Today() + "|Ship it on Friday|");

  dialogs.Then(ToDoAnswer(false, "Drop me", ""));
  Click("btnAddToDo");
  Click("btnDeleteToDo");  // the new one is selected; no question
  EXPECT_EQ(ToDoRows(Form()).size(), 2u);
  Trigger("actProjectSave");
  // The first entry is now stored as CHECKED, as it was ticked before this save.
  EXPECT_NE(ReadBytes(File("work/t.Velbook"))
                .find("[ToDo]\r\nCount=2\r\n1=CHECKED|" + Today() + "|Write tests|for the tree and the list\r\n"),
            std::string::npos);

  // A second window opening the file shows the same rows and starts unmodified.
  TfrmMain again(Context());
  again.OpenProject(File("work/t.Velbook"));
  EXPECT_EQ(ToDoRows(again), ToDoRows(Form()));
  EXPECT_FALSE(again.ProjectModified());
}

TEST_F(ProjectWindowTest, TheToDoDialogKeepsTitleAndNotesStorable) {
  // The dialog is built directly, with an empty entry, outside any window.
  TfrmDLGToDo dialog(TToDo{});
  auto* title = Find<QLineEdit>(dialog, "txtProject_Name1");
  QTest::keyClicks(title, "a|b");
  EXPECT_EQ(title->text(), "ab") << "a bar would split the stored entry";
  auto* notes = Find<QPlainTextEdit>(dialog, "memToDo_Notes");
  // Notes longer than 255 characters are cut to 255.
  notes->setPlainText(QString(300, u'n'));
  EXPECT_EQ(notes->toPlainText().size(), 255);
  notes->setPlainText("one");
  // Return in the notes accepts the dialog, which the result check below confirms.
  QTest::keyClick(notes, Qt::Key_Return);
  EXPECT_EQ(notes->toPlainText(), "one") << "Enter presses OK instead";
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ProjectWindowTest, ToDoButtonsAndProjectCommandsNeedAnOpenProject) {
  // No project is open after construction, so the to-do buttons and project commands stay off.
  Form().UpdateStep();
  for (const char* name : {"btnAddToDo", "btnEditToDo", "btnDeleteToDo"}) {
    EXPECT_FALSE(Find<QToolButton>(Form(), name)->isEnabled()) << name;
  }
  for (const char* name : {"actProjectSave", "actProjectAddScript", "actProjectSettings"}) {
    EXPECT_FALSE(Form().Action(name)->isEnabled()) << name;
  }
  EXPECT_EQ(Find<QToolButton>(Form(), "btnAddToDo")->toolTip(), "Add To Do entry");
}

TEST_F(ProjectWindowTest, PropertiesShowDefaultsAndWriteTheHeader) {
  OpenProjectFile("work/props.Velbook", "[Files]\r\nCount=0\r\n");
  // Rejecting the dialog marks the project modified, but the file keeps its bytes.
  dialogs.Then(Reject());
  Trigger("actProjectSettings");
  EXPECT_TRUE(Form().ProjectModified()) << "set whether confirmed or not";
  EXPECT_EQ(ReadBytes(File("work/props.Velbook")), "[Files]\r\nCount=0\r\n");

  dialogs.Then(Fill([this](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Project Properties");
    // The dialog proposes the file name without its extension, the current user, today's date and
    // the General category.
    EXPECT_EQ(Find<QLineEdit>(dialog, "txtProject_Name")->text(), "props");
    EXPECT_EQ(Find<QLineEdit>(dialog, "txtProject_Created")->text().toStdString(), CurrentUserName());
    EXPECT_EQ(Find<QDateEdit>(dialog, "deProject_Created")->date(), QDate::currentDate());
    EXPECT_EQ(Find<QComboBox>(dialog, "cboProject_Cat01")->currentText(), "General");
    Find<QLineEdit>(dialog, "txtProject_Desc")->setText("Tidy the desktop");
    Find<QComboBox>(dialog, "cboProject_Cat02")->setEditText("My own");
    auto* selector = Find<QTreeWidget>(dialog, "tvSelector");
    selector->setCurrentItem(selector->topLevelItem(1));
    auto* notes = Find<QPlainTextEdit>(dialog, "memProject_Notes");
    EXPECT_TRUE(notes->isVisibleTo(&dialog)) << "Notes shows the notes page";
    notes->setPlainText("line one\nline two");
  }));
  Trigger("actProjectSettings");
  const std::string file = ReadBytes(File("work/props.Velbook"));
  // Accepting writes the header straight into the file, without a project save.
  EXPECT_NE(file.find("Name=props\r\nDesc=Tidy the desktop\r\nCreated=" + CurrentUserName()), std::string::npos) << file;
  EXPECT_NE(file.find("Cat01=General\r\nCat02=My own\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("[HeaderNotes]\r\nCount=2\r\n1=line one\r\n2=line two\r\n"), std::string::npos) << file;
}

TEST_F(ProjectWindowTest, ANewProjectOffersToSaveTheModifiedOneAndKeepsTheEditors) {
  Write("work/x.Velmora", "x");
  OpenProjectFile("work/first.Velbook", "[Desktop]\r\nCount=1\r\n1=x.Velmora\r\n");
  // The project is marked modified so that New asks first.
  Form().SetProjectModified(true);
  Texts questions;
  dialogs.Then(Answer(true, &questions));
  // After Yes, the Save dialog for the new project comes next.
  dialogs.Then(ChooseFile(File("work/second")));
  Trigger("actProjectNew");
  EXPECT_EQ(questions, Texts{"Would you like to save first?\n" + File("work/first.Velbook")});
  EXPECT_NE(ReadBytes(File("work/first.Velbook")).find("[Files]"), std::string::npos) << "saved";
  EXPECT_EQ(Form().ProjectFileName(), File("work/second.Velbook"));
  EXPECT_EQ(TabCaptions(Form()), Texts{"x.Velmora"});
  // The new project starts with an empty tree but leaves the open editors alone.
  EXPECT_EQ(Tree(Form()), Texts{});

  // Saved, the new project keeps the editors as its desktop.
  Trigger("actProjectSave");
  EXPECT_NE(ReadBytes(File("work/second.Velbook")).find("[Desktop]\r\nCount=1\r\n1=x.Velmora\r\n"), std::string::npos);
}

TEST_F(ProjectWindowTest, ClosingTheWindowAsksToSaveTheModifiedProjectFirst) {
  OpenProjectFile("work/c.Velbook", "[Files]\r\nCount=0\r\n");
  // Adding the to-do is what makes the project modified.
  dialogs.Then(ToDoAnswer(false, "Remember me", ""));
  Click("btnAddToDo");
  Texts questions;
  dialogs.Then(Answer(true, &questions));
  EXPECT_TRUE(Form().close());
  EXPECT_EQ(questions, Texts{"Save current project file?\n" + File("work/c.Velbook")});
  // Yes saved the project before the window closed.
  EXPECT_NE(ReadBytes(File("work/c.Velbook")).find("|Remember me|"), std::string::npos);
}

TEST_F(ProjectWindowTest, SaveAsElsewhereStoresThePathsAgainstTheNewFolder) {
  const std::string script = Write("work/lib/deep.Velmora", "x");
  // The script lies in the project's own folder, so it is stored by name alone.
  OpenProjectFile("work/lib/p.Velbook", "[Files]\r\nCount=1\r\n1=deep.Velmora\r\n");
  dialogs.Then(ChooseFile(File("work/moved")));
  Trigger("actProjectSaveAs");
  EXPECT_EQ(Form().ProjectFileName(), File("work/moved.Velbook"));
  // Saved one folder up, the same file is now stored as lib/deep.Velmora.
  EXPECT_NE(ReadBytes(File("work/moved.Velbook")).find("[Files]\r\nCount=1\r\n1=lib/deep.Velmora\r\n"), std::string::npos);
}

TEST_F(ProjectWindowTest, AScriptWithoutATemplateFails) {
  // Without the template file, Add Script has nothing to copy.
  fs::remove(File("velpad.Velmora"));
  OpenProjectFile("work/f.Velbook", "[Files]\r\nCount=0\r\n");
  dialogs.Then(ChooseFile(File("work/new")));
  dialogs.Then(Accept());
  Trigger("actProjectAddScript");
  // The failure shows one message and adds no entry.
  EXPECT_EQ(dialogs.messages, Texts{"Failed"});
  EXPECT_EQ(Tree(Form()), Texts{});
}

TEST_F(ProjectWindowTest, ASnipetMadeFromASelectionGoesIntoAnotherEditor) {
  // Starts the window with no files.
  Form().FormCreate({});
  TframeSource& first = Open(Write("one.Velmora", "begin\n  WriteLn('hi');\n  Beep;\nend.\n"));
  first.Editor()->setSelection(1, 0, 3, 0);
  dialogs.Then(Fill([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Snipet Editor");
    EXPECT_EQ(Find<QLineEdit>(dialog, "txtSnipet_CreatedBy")->text().toStdString(), CurrentUserName());
    // The editor dialog starts with the selection as its text and the current user as creator.
    EXPECT_EQ(Find<QsciScintilla>(dialog, "synSnipet")->text(), "  WriteLn('hi');\n  Beep;\n");
    Find<QLineEdit>(dialog, "txtSnipet_Name")->setText("Greeting");
  }));
  Click("btnSnipet_Add");
  const std::string file = File("Snipet/Greeting.Velbit");
  // The file is named after the snippet inside the Snipet folder; the selection's final LF adds no
  // third content line.
  EXPECT_EQ(ReadBytes(file), "[Header]\r\nName=Greeting\r\nCreatedBy=" + CurrentUserName() + "\r\nCreatedOn=" + Today() +
                                 "\r\n\r\n[Content]\r\nCount=2\r\n1=  WriteLn('hi');\r\n2=  Beep;\r\n\r\n");
  auto* list = Find<QTreeWidget>(Form(), "lvSnipet");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Greeting");
  // The list shows the name and the full file path.
  EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), file);

  TframeSource& second = Open(Write("two.Velmora", "AB"));
  // The selection is the B, which the snippet replaces.
  second.Editor()->setSelection(0, 1, 0, 2);
  list->setCurrentItem(list->topLevelItem(0));
  // Double-clicking inserts the snippet into the active editor, which is the second one.
  emit list->itemDoubleClicked(list->topLevelItem(0), 0);
  EXPECT_EQ(Text(second), "A  WriteLn('hi');\n  Beep;\n");
  EXPECT_EQ(Text(first), "begin\n  WriteLn('hi');\n  Beep;\nend.") << "the first editor is untouched";
}

TEST_F(ProjectWindowTest, SnipetsAreEditedDeletedAndTheListFollowsTheFolder) {
  Form().FormCreate({});
  WriteBytes(File("Snipet/loop.Velbit"), "[Header]\r\nName=loop\r\nCreatedBy=bob\r\n[Content]\r\nCount=1\r\n1=x\r\n");
  WriteBytes(File("Snipet/broken.Velbit"), "no sections here");
  // pcToolsChange reads the folder again.
  Find<QTabWidget>(*Find<QWidget>(Form(), "pnlProjectAndTools"), "pcTools")->setCurrentIndex(1);
  auto* list = Find<QTreeWidget>(Form(), "lvSnipet");
  ASSERT_EQ(list->topLevelItemCount(), 1) << "a file that is no INI file is skipped";
  // Column 2 shows who made the snippet.
  EXPECT_EQ(list->topLevelItem(0)->text(2), "bob");

  list->setCurrentItem(list->topLevelItem(0));
  dialogs.Then(Fill([](QDialog& dialog) {
    Find<QLineEdit>(dialog, "txtSnipet_Name")->setText("renamed");
    Find<QLineEdit>(dialog, "txtSnipet_CreatedBy")->setText("ann");
  }));
  Click("btnSnipet_Edit");
  EXPECT_EQ(list->topLevelItem(0)->text(0), "loop") << "the file keeps its name";
  EXPECT_EQ(list->topLevelItem(0)->text(2), "ann");
  // The new name is written into the file's header.
  EXPECT_EQ(ReadSnipet(File("Snipet/loop.Velbit"), {}).name, "renamed");

  list->setCurrentItem(list->topLevelItem(0));
  dialogs.Then(Answer(true));
  // After Yes, the file is deleted from the folder and its row disappears.
  Click("btnSnipet_Delete");
  EXPECT_FALSE(fs::exists(File("Snipet/loop.Velbit")));
  EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(ProjectWindowTest, ASnipetNeedsANameToBeSaved) {
  // The dialog, built with an empty snippet, starts with an empty name.
  TfrmDLGSnipet dialog(TSnipet{});
  auto* ok = Find<QPushButton>(dialog, "OKButton");
  EXPECT_FALSE(ok->isEnabled()) << "an empty name would make a hidden file";
  Find<QLineEdit>(dialog, "txtSnipet_Name")->setText("x");
  // Any name turns OK on.
  EXPECT_TRUE(ok->isEnabled());
}

}  // namespace
}  // namespace velmora::ide::testing
