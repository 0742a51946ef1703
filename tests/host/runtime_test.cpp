// The script host as velrun and velpad use it: message lines, syntax checks, missing
// files, include resolution, the constants and host variables, the debug text and what a
// run-time error leaves behind.
#include "host/runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/compiler/preprocessor.h"
#include "library/debug.h"
#include "tests/host/host_fixture.h"

namespace velmora::host {
namespace {

using testing::HostTest;
using testing::Lines;
using testing::WriteBytes;

// Messages come in source order, one per line, as "row|col| text | kind". The unused-variable hint
// at 2|5 precedes the error at 5|3.
TEST_F(HostTest, AFailedCompileListsItsMessagesOneLineEach) {
  TfrmRuntime host;
  host.RunScriptText(Lines({"procedure P;", "var spare: Integer;", "begin end;", "begin", "  Missing;", "end."}));
  EXPECT_FALSE(host.LastCompiled());
  EXPECT_EQ(host.MessagesText(),
            "2|5| Variable 'spare' never used | Hint\n"
            "5|3| Unknown identifier 'Missing' | Error\n");
}

// A compile that succeeds and runs leaves no messages, even with hints pending. Each WriteLn shows
// in the debug text after a leading line feed.
TEST_F(HostTest, ARunThatCompilesLeavesNoMessagesEvenWithHints) {
  TfrmRuntime host;
  host.RunScriptText(Lines({"var unused: Integer;", "begin WriteLn('ran'); end."}));
  EXPECT_TRUE(host.LastCompiled());
  EXPECT_EQ(host.MessagesText(), "");
  EXPECT_EQ(TfrmRuntime::DebugText(), "\nran");
  // A failure at run time leaves the hints of its compile.
  host.RunScriptText(Lines({"var unused: Integer;", "begin RaiseException(erCustomError, 'boom'); end."}));
  // A run that fails at run time keeps the hints of its compile beside the recorded error.
  EXPECT_EQ(host.MessagesText(), "1|5| Variable 'unused' never used | Hint\n");
  EXPECT_EQ(host.LastRunError().text, "boom");
}

// A check only compiles: OnSyntaxOk gets "Syntax Check, OK" and nothing runs. A failed check ends
// its message lines with "\n\r", where a run ends them with "\n".
TEST_F(HostTest, ASyntaxCheckSaysOkOrListsTheMessagesWithLineFeedCarriageReturn) {
  TfrmRuntime host;
  std::vector<std::string> said;
  host.OnSyntaxOk = [&said](const std::string& text) { said.push_back(text); };
  host.CheckScriptText(Lines({"begin WriteLn('not run'); end."}));
  EXPECT_EQ(said, (std::vector<std::string>{"Syntax Check, OK"}));
  EXPECT_EQ(host.MessagesText(), "");
  EXPECT_EQ(TfrmRuntime::DebugText(), "");
  host.CheckScriptText(Lines({"begin", "  x := 1;", "end."}));
  // The second check fails, so OnSyntaxOk is not called again.
  EXPECT_EQ(said.size(), 1u);
  EXPECT_EQ(host.MessagesText(), "2|3| Unknown identifier 'x' | Error\n\r");
}

// A whole text goes to the compiler without being split into lines, and reads as its lines
// would: every kind of line break, trailing breaks and an error at the very end included.
TEST_F(HostTest, AScriptGivenAsOneTextCompilesAsItsLinesDo) {
  // Texts cover CRLF, CR alone and LF alone, blank and trailing lines, a script cut short, an
  // unclosed comment, a lone line break and an empty text.
  const std::string texts[] = {
      "begin\r\n  x := 1;\r\nend.\r\n",
      "begin\r  x := 1;\rend.\r",
      "begin\n\n  x := 1;\nend.\n\n",
      "begin\n  WriteLn('a');\n",
      "begin\r\n  WriteLn('a');\r\n\r\n",
      "{ open comment\r\n",
      "\n",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TScriptHost byLines;
    TScriptHost byText;
    byLines.OnSyntaxOk = nullptr;
    byText.OnSyntaxOk = nullptr;
    toolkit::TStringList lines;
    // SetText splits the text into lines for one host, while the other is given the raw string.
    // Their compiled flags and messages must match.
    lines.SetText(text);
    byLines.CheckScriptText(lines);
    byText.CheckScriptSource(text);
    EXPECT_EQ(byText.LastCompiled(), byLines.LastCompiled());
    EXPECT_EQ(byText.MessagesText(), byLines.MessagesText());
  }
}

TEST_F(HostTest, AMissingScriptFileIsNeitherCompiledNorRun) {
  TfrmRuntime host;
  // Text written before the run must be gone afterwards, so even a missing file clears the debug
  // text.
  library::debugWrite("from before");
  host.RunScriptFile(dir_.File("missing.Velmora"));
  EXPECT_TRUE(host.LastFileMissing());
  EXPECT_EQ(host.MessagesText(), "FATAL ERROR, Missing Script File");
  EXPECT_EQ(TfrmRuntime::DebugText(), "");
  // No compiler messages show that no compile took place.
  EXPECT_EQ(host.sysScript.MessageCount(), 0u);
}

TEST_F(HostTest, IncludesResolveBesideTheMainScriptWhateverTheirQuotesAndDelimiters) {
  std::filesystem::create_directories(dir_.Path() / "lib");
  WriteBytes(dir_.File("lib/util.inc"), "procedure Hello; begin WriteLn('from util'); end;\n");
  WriteBytes(dir_.File("abs.inc"), "procedure Abs2; begin WriteLn('from abs'); end;\n");
  const std::string main = dir_.File("main.Velmora");
  // One include is single-quoted with a backslash relative path. The other is double-quoted with
  // an absolute path.
  WriteBytes(main, "{$I 'lib\\util.inc'}\n{$I \"" + dir_.File("abs.inc") + "\"}\nbegin Hello; Abs2; end.\n");
  // Moving to "/" means the relative include can only resolve beside the main script. HostTest's
  // TearDown restores the old folder.
  std::filesystem::current_path("/");
  TfrmRuntime host;
  host.RunScriptFile(main);
  EXPECT_EQ(host.MessagesText(), "");
  EXPECT_EQ(TfrmRuntime::DebugText(), "\nfrom util\nfrom abs");
  // The main script's folder became the current one.
  EXPECT_EQ(std::filesystem::current_path(), dir_.Path());
}

TEST_F(HostTest, AnIncludeThatIsNotFoundEscapesTheRun) {
  const std::string main = dir_.File("main.Velmora");
  WriteBytes(main, "{$I nowhere.inc}\nbegin end.\n");
  TfrmRuntime host;
  try {
    host.RunScriptFile(main);
    FAIL() << "no exception";
  } catch (const engine::compiler::EPSPreProcessor& error) {
    // The message names the include as written and the main file that used it.
    EXPECT_EQ(std::string(error.what()), "Unable to find file 'nowhere.inc' used from '" + main + "'");
  }
}

TEST_F(HostTest, ScriptsSeeTheConstantsAndTheHostVariables) {
  const std::string main = dir_.File("consts.Velmora");
  WriteBytes(main,
             "const Bottom = al_Bottom;\n"
             "begin\n"
             "  WriteLn(scr_Path + ' ' + scr_Filename);\n"
             "  WriteLn(IntToStr(wt_ShowNormal) + IntToStr(wp_Fill) + IntToStr(ir_Kernel) + IntToStr(bs_ToolWindow));\n"
             "  WriteLn(IntToStr(al_Bottom) + ' ' + IntToStr(Bottom));\n"
             "  if (Self <> nil) and (Application <> nil) then WriteLn('bound');\n"
             "end.\n");
  TfrmRuntime host;
  host.RunScriptFile(main);
  EXPECT_EQ(host.MessagesText(), "");
  // scr_Path is the script's folder with a trailing '/', and scr_Filename is its full path.
  EXPECT_EQ(TfrmRuntime::DebugText(), "\n" + dir_.Path().string() + "/ " + main + "\n31035\n0 5\nbound");
  // The SELF variable holds the address of the host itself.
  EXPECT_EQ(engine::Load<void*>(host.sysScript.GetVariable("SELF")->data), static_cast<toolkit::TObject*>(&host));
  // An unsaved text sees empty names.
  host.sysScript.SetMainFileName("");
  // With no main file name, both host variables are empty, giving "[|]".
  host.RunScriptText(Lines({"begin WriteLn('[' + scr_Path + '|' + scr_Filename + ']'); end."}));
  EXPECT_EQ(TfrmRuntime::DebugText(), "\n[|]");
}

TEST_F(HostTest, ARunTimeErrorIsPlacedInItsFileAndTheNextRunStartsFresh) {
  WriteBytes(dir_.File("part.inc"), "procedure Divide;\nvar z: Integer;\nbegin\n  z := 0;\n  z := 1 div z;\nend;\n");
  const std::string main = dir_.File("main.Velmora");
  WriteBytes(main, "{$I part.inc}\nbegin\n  WriteLn('before');\n  Divide;\nend.\n");
  TfrmRuntime host;
  // The file's text and its includes are seen once compiled, and let go before the run.
  std::size_t seenText = 0, seenIncludes = 0;
  // OnCompiled fires between compile and run, so it sees the script text and its one include
  // before they are released.
  host.OnCompiled = [&] {
    seenText = host.sysScript.GivenScriptText().size();
    seenIncludes = host.IncludedTexts().size();
  };
  // A second run of the same file must give the same results, which shows the first run left
  // nothing behind.
  for (int run = 0; run < 2; ++run) {
    host.RunScriptFile(main);
    EXPECT_NE(seenText, 0u);
    EXPECT_EQ(seenIncludes, 1u);
    EXPECT_TRUE(host.sysScript.GivenScriptText().empty());
    // Its memory too, not only its length.
    EXPECT_EQ(host.sysScript.GivenScriptText().capacity(), std::string().capacity());
    EXPECT_TRUE(host.IncludedTexts().empty());
    EXPECT_EQ(TfrmRuntime::DebugText(), "\nbefore");
    EXPECT_EQ(host.LastRunError().text, "divide by Zero");
    // The place is the include as written, with row and column inside that include, not in the
    // main file.
    EXPECT_EQ(host.LastRunError().place.fileName, "part.inc");
    EXPECT_EQ(host.LastRunError().place.row, 5u);
    EXPECT_EQ(host.LastRunError().place.col, 3u);
    // The failed run leaves the executer not paused, so Execute can start it again.
    EXPECT_NE(host.sysScript.DebugExec().Status(), engine::TPSStatus::Paused);
    // The same load runs again from the top.
    EXPECT_FALSE(host.sysScript.Execute());
    EXPECT_EQ(TfrmRuntime::DebugText(), "\nbefore\nbefore");
    host.sysScript.Stop();
  }
}

TEST(IncludePaths, FollowTheMainScriptsFolder) {
  struct Case {
    std::string base, name, path;
  };
  const std::vector<Case> cases = {
      {"/work/", "'lib\\util.inc'", "/work/lib/util.inc"},
      {"/work/", "\"/abs/x.inc\"", "/abs/x.inc"},
      {"", "x.inc", "x.inc"},
      {"scripts\\", "x.inc", "scripts/x.inc"},
      {"/work/", "C:\\lib\\x.inc", "C:\\lib\\x.inc"},
      {"/work/", "\\\\server\\share\\x.inc", "\\\\server\\share\\x.inc"},
  };
  // Quotes are removed and backslashes become '/' before the name is joined to the base. Names
  // that start with '/', a drive letter or "\\\\" are kept as written.
  for (const Case& c : cases) EXPECT_EQ(IncludePath(c.base, c.name), c.path) << c.name;
  // DisplayFileName places a relative include in the main script's folder, "dir/", and leaves the
  // main file's own name as it is.
  EXPECT_EQ(DisplayFileName("dir/main.Velmora", "'lib\\u.inc'"), "dir/lib/u.inc");
  EXPECT_EQ(DisplayFileName("dir/main.Velmora", "dir/main.Velmora"), "dir/main.Velmora");
}

}  // namespace
}  // namespace velmora::host
