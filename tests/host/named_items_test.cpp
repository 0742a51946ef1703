// A host that declares only what a script names compiles every script to the same code,
// the same messages and the same output as one that declares everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "engine/imports/classes_import.h"
#include "engine/imports/dateutils_import.h"
#include "engine/imports/db_import.h"
#include "host/script_host.h"
#include "host/table_names.h"

namespace velmora::host {
namespace {

// What the tables declare under each of their switches, against the lists the host decides
// from; on a difference, the list as it should read.
TEST(NamedItems, TheTableNameListsAreWhatTheTablesDeclare) {
  using engine::imports::ImportTable;
  struct Case {
    const char* file;
    std::span<const std::string_view> listed;
    std::function<ImportTable(bool)> table;
  };
  const Case cases[] = {
      {"host/dateutils_names.inc", DateUtilsTableNames(), engine::imports::DateUtilsTable},
      {"host/classes_names.inc", ClassesTableNames(), engine::imports::ClassesTable},
      {"host/datasets_names.inc", DataSetsTableNames(), [](bool) { return engine::imports::DataSetsTable(); }},
  };
  for (const Case& c : cases) {
    std::set<std::string> expected;
    for (const bool on : {false, true}) {
      c.table(on).NamesAny([&expected](std::string_view name) {
        expected.emplace(name);
        return false;
      });
    }
    std::string text;
    for (const std::string& name : expected) text += "\"" + name + "\",\n";
    EXPECT_TRUE(std::ranges::equal(c.listed, expected)) << c.file << " should read:\n" << text;
  }
}

struct Outcome {
  bool compiled = false;
  std::string messages;
  std::string container;
  std::string output;
};

Outcome RunOn(TScriptHost& host, std::string_view script) {
  host.RunScriptSource(std::string(script));
  Outcome outcome;
  outcome.compiled = host.LastCompiled();
  outcome.messages = host.MessagesText();
  if (outcome.compiled) host.sysScript.CompiledCode(outcome.container);
  outcome.output = TScriptHost::DebugText();
  return outcome;
}

// A class first named many procedures into the script.
std::string DeepUse() {
  std::string script;
  for (int i = 0; i < 40; ++i) script += "procedure P" + std::to_string(i) + "; begin WriteLn('p'); end;\n";
  script +=
      "procedure Deep;\nvar m: TMemoryStream;\nbegin\n  m := TMemoryStream.Create;\n  m.Write('abc', 3);\n"
      "  WriteLn(IntToStr(m.Size));\n  m.Free;\nend;\nbegin P0; Deep; end.";
  return script;
}

TEST(NamedItems, ScriptsCompileAndRunAsWithEverythingDeclared) {
  const std::string deep = DeepUse();
  const std::string_view scripts[] = {
      "begin WriteLn('x'); end.",
      // A library function and the class its declaration names.
      "var l: TStringList; begin listCreate(l); l.Add('b'); l.Add('a'); l.Sort; WriteLn(l.Strings[0]); l.Free; end.",
      deep,
      // Routines and types of the date table, and a library function whose declaration
      // needs that table's type though the script names none of it.
      "var d: TDateTime; begin d := EncodeDate(2020, 1, 2); WriteLn(FormatDateTime('yyyy-mm-dd', d)); end.",
      "begin WriteLn(DateTimeToStr(0)); end.",
      // The data-set table.
      "var f: TField; begin f := nil; if f = nil then WriteLn('none'); end.",
      // Unknown names, and names only in comments and literals.
      "begin\n  x := 1;\nend.",
      "begin\n  TStringLis.Create;\nend.",
      "begin { TStringList } (* Now *) // TField\n  WriteLn('TStringList Now');\n  listCreat(x);\nend.",
      // Declarations of the script that collide with the library's and the tables'.
      "type TStringList = Integer; begin end.",
      "var EncodeDate: Integer; begin EncodeDate := 1; end.",
      "procedure listCreate; begin end; begin listCreate; end.",
      // Numbers with letters.
      "begin WriteLn(IntToStr($FF + 1)); end.",
  };
  for (const std::string_view script : scripts) {
    TScriptHost all;
    TScriptHost named;
    named.DeclareOnlyNamedItems();
    const Outcome expected = RunOn(all, script);
    const Outcome got = RunOn(named, script);
    EXPECT_EQ(got.compiled, expected.compiled) << script;
    EXPECT_EQ(got.messages, expected.messages) << script;
    EXPECT_EQ(got.container, expected.container) << script;
    EXPECT_EQ(got.output, expected.output) << script;
  }
}

// Each compile decides anew: a script that needs the tables after one that did not.
TEST(NamedItems, EachCompileSeesWhatItsOwnScriptNames) {
  TScriptHost named;
  named.DeclareOnlyNamedItems();
  EXPECT_TRUE(RunOn(named, "begin WriteLn('plain'); end.").compiled);
  const Outcome deep = RunOn(named, DeepUse());
  EXPECT_TRUE(deep.compiled) << deep.messages;
  EXPECT_EQ(deep.output, "\np\n3");
  const Outcome again = RunOn(named, "begin x := TStringList.Create; end.");
  EXPECT_EQ(again.messages, "1|7| Unknown identifier 'x' | Error\n");
}

}  // namespace
}  // namespace velmora::host
