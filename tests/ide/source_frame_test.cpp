#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "ide/source_frame.h"
#include "engine/common/container_writer.h"
#include "tests/ide/ide_support.h"

namespace velmora::ide::testing {
namespace {

using Texts = std::vector<std::string>;

class SourceFrameTest : public IdeFixture {
 protected:
  // A selection as byte offsets.
  static std::pair<long, long> Selection(const TframeSource& frame) {
    // Scintilla reports selections as byte offsets into the whole document, not as line/index
    // pairs, so a hit on a later line is a single number.
    return {frame.Editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
            frame.Editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)};
  }
  static void Press(const QObject& dialog, const char* button) {
    // A missing button is skipped quietly, so a wrong name only shows up in the expectations that
    // follow.
    if (auto* pressed = Find<QPushButton>(dialog, button)) pressed->click();
  }
  static QDialog& FindDialog(const TframeSource& frame, const char* name) {
    // The pointer is dereferenced unchecked, so ShowFind or ShowReplace must have created the
    // dialog first.
    return *frame.findChild<QDialog*>(QString::fromLatin1(name));
  }
  void Search(TframeSource& frame, const char* dialogName, const std::string& what, const std::string& with = "") {
    if (std::string(dialogName) == "dlgFind") {
      frame.ShowFind();
    } else {
      frame.ShowReplace();
    }
    QDialog& dialog = FindDialog(frame, dialogName);
    velmora::testing::Type(dialog, "txtFind", what);
    // An empty replacement is not typed, so txtReplace keeps whatever it held before.
    if (!with.empty()) velmora::testing::Type(dialog, "txtReplace", with);
  }
  static Texts Rows(const TframeSource& frame) {
    Texts rows;
    const auto* list = frame.findChild<QTreeWidget*>(QStringLiteral("lvMessages"));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list->topLevelItem(i);
      // The tree's columns come out as type, column, row, message: the source line "2|z| odd |
      // Error" gives "Error|z|2|odd".
      rows.push_back(item->text(0).toStdString() + "|" + item->text(1).toStdString() + "|" +
                     item->text(2).toStdString() + "|" + item->text(3).toStdString());
    }
    return rows;
  }
  static std::string Page(const TframeSource& frame, const char* name) {
    return frame.findChild<QPlainTextEdit*>(QString::fromLatin1(name))->toPlainText().toStdString();
  }
};

TEST_F(SourceFrameTest, FindTwiceThenNotFoundThenFromTheTopAgain) {
  // "alpha beta\n" is 11 bytes, so the second hit "ALPHA" spans offsets 11 to 16.
  TframeSource& frame = Open(Write("find.Velmora", "alpha beta\nALPHA gamma\n"));
  Search(frame, "dlgFind", "alpha");
  QDialog& find = FindDialog(frame, "dlgFind");

  Press(find, "btnFindNext");
  EXPECT_EQ(Selection(frame), (std::pair<long, long>{0, 5}));
  Press(find, "btnFindNext");  // the case differs: found without "Match case"
  EXPECT_EQ(Selection(frame), (std::pair<long, long>{11, 16}));
  // The Accept handler is queued before the press that is expected to report "not found". The
  // press after that wraps round to the first hit.
  dialogs.Then(Accept());
  Press(find, "btnFindNext");
  EXPECT_EQ(dialogs.messages, Texts{"Text was not found!"});
  EXPECT_EQ(dialogs.captions, Texts{"Find"});
  Press(find, "btnFindNext");
  EXPECT_EQ(Selection(frame), (std::pair<long, long>{0, 5}));

  find.findChild<QCheckBox*>(QStringLiteral("chkMatchCase"))->setChecked(true);
  dialogs.Then(Accept());
  // The search resumes after the hit at 0..5, and no lowercase "alpha" follows it, so a second
  // not-found message is shown.
  Press(find, "btnFindNext");  // "ALPHA" no longer matches
  EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(SourceFrameTest, ReplaceAllCountsEveryReplacementAndTakesNoReplacementForAHit) {
  struct Case {
    std::string text, what, with, expected, report;
  };
  // The report has two spaces before "replacements" and is shown even for zero hits. In "a a" →
  // "ba ba" the replacement contains the search text, yet the count is 2, so the search carries on
  // after each inserted text.
  const Case cases[] = {
      {"one foo here", "foo", "bar", "one bar here", "1  replacements made."},
      {"abcabcabc", "abc", "x", "xxx", "3  replacements made."},
      {"a a", "a", "ba", "ba ba", "2  replacements made."},
      {"nothing", "zzz", "y", "nothing", "0  replacements made."},
  };
  for (const Case& c : cases) {
    TframeSource& frame = Open(Write("replace.Velmora", c.text));
    Search(frame, "dlgReplace", c.what, c.with);
    dialogs.Then(Accept());
    Press(FindDialog(frame, "dlgReplace"), "btnReplaceAll");
    EXPECT_EQ(Text(frame), c.expected) << c.text;
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back(), c.report) << c.text;
    EXPECT_EQ(dialogs.captions.back(), "Replace");
    // Closing a modified tab asks about saving. Queuing a negative answer discards the edit so
    // that the next case starts clean.
    if (frame.Modified()) dialogs.Then(Answer(false));
    Form().CloseAllTabs();
  }
}

// "keep" is selected but is not a hit, so the first press searches before it replaces. Each press
// then changes one x, and the stray selection is never overwritten.
TEST_F(SourceFrameTest, ReplaceFindsFirstThenReplacesTheHitAndNeverAStraySelection) {
  TframeSource& frame = Open(Write("r.Velmora", "keep x x"));
  frame.Editor()->setSelection(0, 0, 0, 4);  // "keep" is selected, but it is not what is searched
  Search(frame, "dlgReplace", "x", "y");
  Press(FindDialog(frame, "dlgReplace"), "btnReplace");
  EXPECT_EQ(Text(frame), "keep y x");
  Press(FindDialog(frame, "dlgReplace"), "btnReplace");
  EXPECT_EQ(Text(frame), "keep y y");
}

TEST_F(SourceFrameTest, ACompileErrorFillsTheMessageListAndADoubleClickJumpsToIt) {
  TframeSource& frame = Open(Write("bad.Velmora", "program bad;\nbegin\n  x := 1;\nend.\n"));
  // The third line's column "z" is not a number. It still becomes a row and is used below to check
  // that the caret stays put.
  runner.next.messages = "1|1| Unit name mismatch | Hint\n3|3| Unknown identifier 'X' | Error\n2|z| odd | Error\n";
  runner.next.debug = "partial output";
  Trigger("actExecuteRun");

  EXPECT_EQ(runner.calls, Texts{"run"});
  EXPECT_EQ(runner.mainFileNames, Texts{File("bad.Velmora")});
  EXPECT_EQ(runner.scripts, Texts{"program bad;\nbegin\n  x := 1;\nend.\n"});
  EXPECT_EQ(runner.liveSessions, 0) << "the host is freed after the run";
  EXPECT_EQ(Rows(frame), (Texts{"Hint|1|1|Unit name mismatch", "Error|3|3|Unknown identifier 'X'", "Error|z|2|odd"}));
  EXPECT_EQ(Page(frame, "memDebug"), "partial output");
  EXPECT_EQ(Page(frame, "memDecompiler"), "") << "no listing after a failed compile";

  auto* list = frame.findChild<QTreeWidget*>(QStringLiteral("lvMessages"));
  list->setCurrentItem(list->topLevelItem(1));
  frame.lvMessagesDblClick();
  int line = -1;
  int index = -1;
  frame.Editor()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(index, 2);

  list->setCurrentItem(list->topLevelItem(2));  // a column that is not a number: the caret stays
  frame.lvMessagesDblClick();
  frame.Editor()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 2);
}

TEST_F(SourceFrameTest, ACleanRunSaysSoAndFillsTheListing) {
  TframeSource& frame = Open(Write("good.Velmora", "begin end."));
  runner.next.debug = "Hello";
  runner.next.container = "BYTES";
  dialogs.Then(Accept());
  Trigger("actExecuteRun");
  EXPECT_EQ(dialogs.messages, Texts{"Script execution complete, successfully!"});
  EXPECT_EQ(Page(frame, "memDebug"), "Hello");
  // The page shows LF endings, while Listing() keeps the CRLF form of the same text.
  EXPECT_EQ(Page(frame, "memDecompiler"), "[TYPES]\n[VARS]\n[PROCS]\nProc [0] from BYTES\n");
  EXPECT_EQ(frame.Listing(), "[TYPES]\r\n[VARS]\r\n[PROCS]\r\nProc [0] from BYTES\r\n");
  EXPECT_EQ(Rows(frame), Texts{});
}

TEST_F(SourceFrameTest, TheDecompilerPageListsTheCompiledContainer) {
  // The container holds one S32 type, an exported main script proc that pushes type 0, pops and
  // returns, and one host proc. With engineListing set, the page is listed from these container
  // bytes. The host declaration's non-printable byte appears escaped as "\01".
  engine::ContainerWriter container;
  container.AddType(engine::BaseType::tcS32);
  engine::CodeBuilder main;
  main.Op(engine::Opcode::OpPushType).Word(0).Op(engine::Opcode::OpPop).Op(engine::Opcode::OpRet);
  container.AddScriptProc(main.Bytes(), "!MAIN", "-1");
  container.AddHostProc("WRITELN", "\x01");
  container.SetMainProc(0);
  runner.engineListing = true;
  runner.next.container = container.Finish();

  TframeSource& frame = Open(Write("listed.Velmora", "begin end."));
  Trigger("actExecuteSyntax");
  EXPECT_EQ(Page(frame, "memDecompiler"),
            "[TYPES]\nType [0]: S32\n[VARS]\n[PROCS]\nProc [0] Export: !MAIN -1\n [0] PUSHTYPE 0(S32) // 1\n"
            " [5] POP // 0\n [6] RET\nProc [1]: External Decl: \\01 WRITELN\n");

  // A container that does not load shows nothing rather than its raw bytes.
  runner.next.container = "IFPS broken";
  Trigger("actExecuteSyntax");
  // The page is cleared rather than left showing the previous, valid listing.
  EXPECT_EQ(Page(frame, "memDecompiler"), "");
}

TEST_F(SourceFrameTest, FailedRunsAreNeverReportedAsSuccess) {
  Open(Write("boom.Velmora", "begin end."));
  runner.next.runError = "Division by zero";
  dialogs.Then(Accept());
  Trigger("actExecuteRun");
  // A run error replaces the success message and is prefixed with a fixed line.
  EXPECT_EQ(dialogs.messages, Texts{"The script stopped with an error:\nDivision by zero"});

  runner.next.runError.clear();
  // Text in escapes is shown unchanged, and the session is still freed when the run ends this way.
  runner.next.escapes = "Unable to find file 'lib.Velpart' used from 'boom.Velmora'";
  dialogs.Then(Accept());
  Trigger("actExecuteRun");
  EXPECT_EQ(dialogs.messages.back(), "Unable to find file 'lib.Velpart' used from 'boom.Velmora'");
  EXPECT_EQ(runner.liveSessions, 0);
}

TEST_F(SourceFrameTest, ASyntaxCheckCompilesOnlyAndAddsNoMessageOfItsOwn) {
  TframeSource& frame = Open(Write("check.Velmora", "begin end."));
  Trigger("actExecuteSyntax");
  EXPECT_EQ(runner.calls, Texts{"check"});
  EXPECT_FALSE(Page(frame, "memDecompiler").empty());
  // The stray CR after the final newline yields no extra row.
  runner.next.messages = "1|7| Semicolon (';') expected | Error\n\r";
  Trigger("actExecuteSyntax");
  EXPECT_EQ(Rows(frame), Texts{"Error|7|1|Semicolon (';') expected"});
}

TEST_F(SourceFrameTest, WithoutAnEngineRunSaysSo) {
  TNoEngineRunner none;
  TframeSource& frame = Open(Write("x.Velmora", "begin end."));
  // A second frame built straight from a context shares the form's search state and recent lists,
  // but runs against a runner without an engine.
  TFrameContext context{dialogs, none, Form().SearchState(), Form().Recent(), "", {}, {}, {}};
  TframeSource lonely(context);
  lonely.LoadFile(File("x.Velmora"));
  dialogs.Then(Accept());
  lonely.Run();
  EXPECT_EQ(dialogs.messages, Texts{kNoEngineText});
  // The run on the lonely frame leaves the frame opened through the form untouched.
  EXPECT_EQ(Text(frame), "begin end.");
}

TEST_F(SourceFrameTest, HtmlExportKeepsTheEditorsColoursAndEscapesText) {
  Open(Write("page.Velmora", "begin\n  WriteLn('<b> & \"q\"'); { note }\n  x := al_Client;\nend.\n"));
  // The save dialog is named dlgHTML, and its file is preset to the script's name with .html in
  // the same folder.
  dialogs.Then([this](QDialog& dialog) {
    auto* chooser = dynamic_cast<QFileDialog*>(&dialog);
    EXPECT_EQ(dialog.objectName(), "dlgHTML");
    EXPECT_EQ(chooser->selectedFiles().value(0).toStdString(), File("page.html")) << "preset beside the script";
    return ChooseFile(File("out.html"))(dialog);
  });
  Trigger("actFileExportHTML");
  const std::string page = ReadBytes(File("out.html"));
  EXPECT_NE(page.find("<title>page.Velmora</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("{ color: #000080; }"), std::string::npos) << "keywords navy";
  EXPECT_NE(page.find("{ color: #0000FF; }"), std::string::npos) << "strings blue";
  EXPECT_NE(page.find("{ color: #008000; }"), std::string::npos) << "comments green";
  EXPECT_NE(page.find("{ color: #800000; font-weight: bold; font-style: italic; }"), std::string::npos)
      << "constants maroon, bold, italic";
  EXPECT_NE(page.find("{ color: #808040; }"), std::string::npos) << "symbols";
  // The title carries the script's file name, each token class gets its own colour rule, and
  // string text is escaped as &lt;, &gt;, &amp; and &quot;.
  EXPECT_NE(page.find(">'&lt;b&gt; &amp; &quot;q&quot;'<"), std::string::npos) << page;
}

TEST_F(SourceFrameTest, FragmentsGoToTheClipboardAndToAFile) {
  TframeSource& frame = Open(Write("frag.Velmora", "begin end;\nx := 1;\n"));
  // Only "begin" (offsets 0..5) is selected, so "end;" must not appear in the clipboard HTML.
  frame.Editor()->setSelection(0, 0, 0, 5);
  frame.mnuHTMLFragClipClick();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->html().startsWith(QStringLiteral("<pre style=")));
  EXPECT_TRUE(data->html().contains(QStringLiteral(">begin</span>")));
  EXPECT_FALSE(data->html().contains(QStringLiteral("end;")));

  // The fragment switch stays on for the next save, as the exporter was left.
  dialogs.Then([this](QDialog& dialog) {
    auto* chooser = dynamic_cast<QFileDialog*>(&dialog);
    // The snippet file name is preset as "Frag_" plus the script's base name. The saved file
    // starting with "<pre style=" shows that fragment mode is still on.
    EXPECT_EQ(chooser->selectedFiles().value(0).toStdString(), File("Frag_frag.html"));
    return ChooseFile(File("Frag_frag.html"))(dialog);
  });
  frame.mnuCreateSnipetClick();
  EXPECT_EQ(ReadBytes(File("Frag_frag.html")).rfind("<pre style=", 0), 0u);
}

TEST_F(SourceFrameTest, TextToolsChangeTheSelectionAndMarkTheEditorModified) {
  TframeSource& frame = Open(Write("tools.Velmora", "c\nb\na"));
  frame.Editor()->selectAll();
  frame.mnuSortSelectionClick();
  // Sorting the selection follows SortLines, so the result ends with a newline. The edit also sets
  // the modified flag and the tab image.
  EXPECT_EQ(Text(frame), "a\nb\nc\n");
  EXPECT_TRUE(frame.Modified());
  EXPECT_EQ(frame.TabImage(), kImageModified);

  frame.Editor()->setSelection(0, 0, 0, 1);
  frame.mnuCommentSelectionClick();
  EXPECT_EQ(Text(frame), "{a}\nb\nc\n");

  frame.Editor()->setCursorPosition(1, 0);
  frame.mnuDuplicateLineClick();
  EXPECT_EQ(Text(frame), "{a}\nb\nb\nc\n");
}

TEST_F(SourceFrameTest, GotoLineKeepsTheColumn) {
  TframeSource& frame = Open(Write("goto.Velmora", "abcdef\nabcdef\nabcdef\n"));
  frame.Editor()->setCursorPosition(0, 4);
  dialogs.Then(Fill([](QDialog& dialog) { Find<QSpinBox>(dialog, "seLine")->setValue(3); }));
  Trigger("actEditGoto");
  int line = -1;
  int index = -1;
  frame.Editor()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(index, 4);
}

}  // namespace
}  // namespace velmora::ide::testing
