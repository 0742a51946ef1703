// Deciding whether a script needs the GUI host: the list of names only the GUI side
// declares against what the two hosts really declare, and the scan of script texts.
#include "host/gui_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "host/runtime.h"
#include "tests/host/host_fixture.h"

namespace velmora::host {
namespace {

using testing::Lines;

// Every global name a compile on the host can see: types, constants, variables, host
// functions and classes.
std::set<std::string> DeclaredNames(TScriptHost& host) {
  host.CheckScriptText(Lines({"begin end."}));
  EXPECT_TRUE(host.LastCompiled());
  const engine::TPSPascalCompiler& compiler = host.sysScript.Compiler();
  std::set<std::string> names;
  const auto add = [&names](const auto& items) {
    for (const auto& item : items) {
      if (!item->UpperName.empty()) names.insert(item->UpperName);
    }
  };
  add(compiler.Types());
  add(compiler.Constants());
  add(compiler.Vars());
  add(compiler.RegProcs());
  add(compiler.Classes());
  return names;
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += "\"" + name + "\",\n";
  return text;
}

// Declared on both hosts but only of use on the GUI one: the dialog and sound functions
// (and dlgColor's TColor), which only the GUI program shows and plays, and Self and
// Application with their classes, which only the full host binds.
const std::set<std::string> kSharedButGui = {
    "APPLICATION", "DLGASK",       "DLGCOLOR",     "DLGINPUT", "DLGMESSAGE",   "DLGOPEN", "DLGSAVE", "DLGUSERPASS",
    "SELF",        "SHOWMESSAGE", "SNDMCISTRING", "SNDPLAYSOUND", "TAPPLICATION", "TCOLOR", "TFORM"};

TEST(GuiNames, TheListIsExactlyWhatOnlyTheGuiHostGivesPlusDialogsAndSound) {
  TScriptHost console;
  TfrmRuntime full;
  const std::set<std::string> consoleNames = DeclaredNames(console);
  std::set<std::string> expected;
  for (const std::string& name : DeclaredNames(full)) {
    if (!consoleNames.contains(name) && !name.starts_with('!')) expected.insert(name);
  }
  for (const std::string& name : kSharedButGui) {
    EXPECT_TRUE(consoleNames.contains(name)) << name;
    expected.insert(name);
  }
  const std::set<std::string> listed(GuiOnlyNames().begin(), GuiOnlyNames().end());
  EXPECT_TRUE(std::ranges::is_sorted(GuiOnlyNames()));
  EXPECT_EQ(listed, expected) << "host/gui_names.inc should read:\n" << Joined(expected);
}

// The compiler's own type names ("!OPENARRAYOFS32") show in the compiled code of a script
// whose types match them, so both hosts must make the same ones.
TEST(GuiNames, BothHostsMakeTheSameInternalTypes) {
  TScriptHost console;
  TfrmRuntime full;
  const auto internal = [](TScriptHost& host) {
    std::set<std::string> names;
    for (const std::string& name : DeclaredNames(host)) {
      if (name.starts_with('!')) names.insert(name);
    }
    return names;
  };
  EXPECT_EQ(internal(console), internal(full));
}

TEST(GuiNames, ScanFindsIdentifiersButNotCommentsLiteralsOrNumbers) {
  struct Case {
    std::string_view text;
    bool mentions;
  };
  const Case cases[] = {
      {"begin self.Caption := 'x'; end.", true},
      {"begin ShowMessage('hi') end.", true},
      {"var f: tform;", true},
      {"x := Application;", true},
      {"begin WriteLn('Self'); end.", false},
      {"{ Self } (* Application *) // TForm\nx := 1;", false},
      {"x := 'it''s'; Self := nil;", true},
      {"{ it's a comment\n spanning } Self", true},
      {"x := $FF + 1e5; MySelf := 2; Self_ := 3;", false},
      {"s := 'unterminated\nTForm", true},
      // Runs longer than one step of the scan, names that start like a GUI name, a name
      // at the very end.
      {"x := 1;\n                        y := TFormula + Selfish + Se + TFor;", false},
      {"x := 1;\n                        y := TFormula;\n          TForm", true},
      {"{                                     } tform", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MentionsGuiName(c.text), c.mentions) << c.text;
}

// A host that declares only what a script names answers NeedsGuiHost from the pass that
// looks for those names, over the text the compiler reads: includes and all, without the
// branches the defines leave out. It must agree with scanning the texts themselves wherever
// the outcome of the compile could differ.
class GuiNamesOnNamedHost : public testing::HostTest {};

TEST_F(GuiNamesOnNamedHost, OnePassOverTheCompiledTextAnswersAsTheTextScan) {
  testing::WriteBytes(dir_.File("gui.Velpart"), "procedure P; begin Self.Caption := 'x'; end;\n");
  testing::WriteBytes(dir_.File("plain.Velpart"), "procedure P; begin WriteLn('TForm'); end;\n");
  struct Case {
    std::string_view script;
    bool needsGui;
  };
  const Case cases[] = {
      {"begin WriteLn('Self'); end.", false},
      {"begin ShowMessage('hi'); end.", true},
      {"var f: TForm; begin end.", true},
      {"begin x := $FF + 1e5; { Self } end.", false},
      // An unknown identifier fails the compile; the GUI host may know it.
      {"begin Application.Terminate; end.", true},
      {"{$I gui.Velpart}\nbegin P; end.", true},
      {"{$I plain.Velpart}\nbegin P; end.", false},
      // Left out by the defines on either host: compiles the same on both.
      {"{$IFDEF NOTDEFINED} var f: TForm; {$ENDIF}\nbegin end.", false},
  };
  for (const Case& c : cases) {
    TScriptHost host;
    host.DeclareOnlyNamedItems();
    host.sysScript.SetMainFileName(dir_.File("main.Velmora"));
    host.CheckScriptSource(std::string(c.script));
    EXPECT_TRUE(host.ScannedGuiName().has_value()) << c.script;
    EXPECT_EQ(NeedsGuiHost(host), c.needsGui) << c.script;
  }
}

// A compile that stops before its declarations (a missing include) never looked: the texts
// it read are scanned instead, and a later compile does not see an older answer.
TEST_F(GuiNamesOnNamedHost, ACompileThatNeverLookedFallsBackToTheTexts) {
  TScriptHost host;
  host.DeclareOnlyNamedItems();
  host.sysScript.SetMainFileName(dir_.File("main.Velmora"));
  host.CheckScriptSource("begin ShowMessage('x'); end.");
  ASSERT_EQ(host.ScannedGuiName(), std::optional<bool>(true));
  EXPECT_THROW(host.CheckScriptSource("{$I missing.Velpart}\nvar f: TForm;\nbegin end."), std::exception);
  EXPECT_FALSE(host.ScannedGuiName().has_value());
  EXPECT_TRUE(NeedsGuiHost(host));
  EXPECT_THROW(host.CheckScriptSource("{$I missing.Velpart}\nbegin end."), std::exception);
  EXPECT_FALSE(NeedsGuiHost(host));
}

}  // namespace
}  // namespace velmora::host
