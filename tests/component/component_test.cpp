// The script component as a host sees it: events and their order, registrations, host
// variables, units, plug-ins, notification variants and the guard operations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/common/container_format.h"
#include "engine/component/script_component.h"

namespace velmora::engine {
namespace {

using compiler::EPSCompilerException;
using compiler::EPSPreProcessor;

// A component whose script prints with WriteLn into `output`.
struct Host {
  // Holds the component under test.
  ScriptComponent component;
  // Collects each WriteLn argument in call order and is kept across runs.
  std::vector<std::string> output;

  explicit Host(std::vector<std::string> lines) {
    component.Script = std::move(lines);
    // Registers WriteLn on every compile. Tests that set their own OnCompile replace this handler
    // and call RegisterWriteLn themselves.
    component.OnCompile = [this](ScriptComponent& sender) { RegisterWriteLn(sender); };
  }
  void RegisterWriteLn(ScriptComponent& sender) {
    sender.RegisterHostFunction(
        [this](TPSExec&, TPSStack& stack) {
          // WriteLn's only parameter is the top cell, index -1.
          output.push_back(stack.GetAnsiString(-1));
          return true;
        },
        "procedure WriteLn(const s: String);");
  }
};

// Collects every message's full text in order, so two components' messages can be compared as a
// whole.
std::vector<std::string> Messages(const ScriptComponent& component) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < component.MessageCount(); ++i) texts.push_back(component.MessageAt(i).FullText());
  return texts;
}

// After a failed compile, Execute answers false without setting an executor error, and listing the
// code throws because no code is kept.
TEST(ScriptComponent, ExecuteAfterAFailedCompileAnswersFalse) {
  Host host({"begin undeclared; end."});
  EXPECT_FALSE(host.component.Compile());
  EXPECT_EQ(host.component.MessageCount(), 1u);
  EXPECT_FALSE(host.component.Execute());
  EXPECT_EQ(host.component.Exec().LastError(), ErNoError);
  EXPECT_THROW(
      {
        std::string code;
        host.component.CompiledCode(code);
      },
      EScriptComponentError);
}

// The second Execute runs the script from the beginning, so the output grows to four entries.
TEST(ScriptComponent, CompilesRunsAndReportsNoMessagesForACleanScript) {
  Host host({"begin WriteLn('one'); WriteLn(IntToStr(2)); end."});
  ASSERT_TRUE(host.component.Compile());
  EXPECT_EQ(host.component.MessageCount(), 0u);
  EXPECT_TRUE(host.component.Execute());
  EXPECT_EQ(host.output, (std::vector<std::string>{"one", "2"}));
  // A second run of the same load starts from the beginning.
  EXPECT_TRUE(host.component.Execute());
  EXPECT_EQ(host.output.size(), 4u);
  std::string code;
  host.component.CompiledCode(code);
  EXPECT_EQ(code.substr(0, 4), "VMRA");
}

// After a run, the compiler's procedure, variable and type lists are empty and the last host
// function is null. The messages, such as the hint for the unused variable, stay unchanged.
TEST(ScriptComponent, ARunFreesTheCompilesSymbolsButKeepsItsMessages) {
  Host host({"var unused: Integer;", "procedure Say; begin WriteLn('said'); end;", "begin Say; end."});
  ASSERT_TRUE(host.component.Compile());
  ASSERT_GT(host.component.MessageCount(), 0u);  // the unused variable's hint
  const std::string hint = host.component.MessageAt(0).FullText();
  EXPECT_FALSE(host.component.Compiler().Procedures().empty());  // readable until the run

  ASSERT_TRUE(host.component.Execute());
  const compiler::TPSPascalCompiler& symbols = host.component.Compiler();
  EXPECT_TRUE(symbols.Procedures().empty());
  EXPECT_TRUE(symbols.Vars().empty());
  EXPECT_TRUE(symbols.Types().empty());
  EXPECT_EQ(host.component.LastHostFunction(), nullptr);
  EXPECT_EQ(host.component.MessageAt(0).FullText(), hint);

  // The loaded code does not need them: it runs again, and a new compile declares afresh.
  ASSERT_TRUE(host.component.Execute());
  ASSERT_TRUE(host.component.Compile());
  // The compiler finds the procedure under its upper-case name.
  EXPECT_NE(host.component.Compiler().FindProc("SAY"), -1);
  ASSERT_TRUE(host.component.Execute());
  EXPECT_EQ(host.output, (std::vector<std::string>{"said", "said", "said"}));
}

// The included file adds two lines, yet the error is placed at row 2 of main.Velmora, where it was
// written. Once placed, the preprocessor's line map is empty.
TEST(ScriptComponent, ThePreprocessorsLineMapsGoOnceTheMessagesArePlaced) {
  Host host({"{$I part.Velpart}", "begin undeclared; end."});
  host.component.UsePreProcessor = true;
  host.component.SetMainFileName("main.Velmora");
  host.component.OnNeedFile = [](ScriptComponent&, const std::string&, std::string&, std::string& text) {
    text = "procedure FromPart;\nbegin end;";
    return true;
  };
  ASSERT_FALSE(host.component.Compile());
  ASSERT_EQ(host.component.MessageCount(), 1u);
  const TPSPascalCompilerMessage& error = host.component.MessageAt(0);
  EXPECT_EQ(error.ModuleName, "main.Velmora");
  EXPECT_EQ(error.Row, 2u);
  EXPECT_EQ(host.component.PreProcessor().LineInfo().Count(), 0u);
}

// Without the preprocessor the IFDEF block would not be dropped, so that case is given a plain
// text instead. With KeepScriptText false, the given text is empty after either compile, and the
// run still prints.
TEST(ScriptComponent, ATextNotKeptIsUsedUpByTheCompile) {
  for (const bool preprocess : {false, true}) {
    Host host({});
    host.component.UsePreProcessor = preprocess;
    host.component.SetMainFileName("main.Velmora");
    host.component.SetScriptText("{$IFDEF NOPE}nonsense{$ENDIF}\nbegin WriteLn('ran'); end.");
    if (!preprocess) host.component.SetScriptText("begin WriteLn('ran'); end.");
    host.component.KeepScriptText = false;
    ASSERT_TRUE(host.component.Compile()) << preprocess;
    EXPECT_TRUE(host.component.GivenScriptText().empty()) << preprocess;
    ASSERT_TRUE(host.component.Execute());
    EXPECT_EQ(host.output, (std::vector<std::string>{"ran"}));
  }
}

// Registrations outside OnCompile answer false. Inside it, a duplicate name, bad syntax and
// redeclaring IntToStr throw EPSCompilerException. A host variable with an unknown type or a
// repeated name answers false.
TEST(ScriptComponent, RegistrationsCountOnlyDuringACompilation) {
  Host host({"begin Twice(1); end."});
  int calls = 0;
  const auto noop = [&calls](TPSExec&, TPSStack&) {
    ++calls;
    return true;
  };
  EXPECT_FALSE(host.component.RegisterHostFunction(noop, "procedure Early;"));
  EXPECT_FALSE(host.component.DeclareHostVariable("Early", "Integer"));
  host.component.OnCompile = [&](ScriptComponent& sender) {
    EXPECT_TRUE(sender.RegisterHostFunction(noop, "procedure Twice(x: Integer);"));
    EXPECT_THROW(sender.RegisterHostFunction(noop, "procedure Twice(y: Byte);"), EPSCompilerException);
    EXPECT_THROW(sender.RegisterHostFunction(noop, "procedure (x"), EPSCompilerException);
    EXPECT_THROW(sender.RegisterHostFunction(noop, "function IntToStr(x: Integer): String;"), EPSCompilerException);
    EXPECT_TRUE(sender.DeclareHostVariable("Counter", "Integer"));
    EXPECT_FALSE(sender.DeclareHostVariable("Other", "NoSuchType"));
    EXPECT_FALSE(sender.DeclareHostVariable("Counter", "Integer"));
  };
  ASSERT_TRUE(host.component.Compile());
  EXPECT_FALSE(host.component.RegisterHostFunction(noop, "procedure Late;"));
  EXPECT_TRUE(host.component.Execute());
  // Only Twice's native runs, once.
  EXPECT_EQ(calls, 1);
  // A throw from a registration inside OnCompile must not leave Compile; it becomes a message
  // quoting the declaration.
  try {
    host.component.OnCompile = [&](ScriptComponent& sender) { sender.RegisterHostFunction(noop, "procedure (x"); };
    host.component.Compile();
  } catch (...) {
    FAIL() << "a registration failure inside the compilation is a failed compilation";
  }
  EXPECT_EQ(host.component.MessageAt(0).ShortText(), "Unable to register function procedure (x");
}

// The cells counted down from the top are the result (-1), a (-2) and b (-3). Add(2, 3) gives 5,
// and Bump multiplies it by 10, so the script prints 50.
TEST(ScriptComponent, HostFunctionsReadParametersAndWriteResults) {
  Host host({"var n: Integer; begin n := Add(2, 3); Bump(n); WriteLn(IntToStr(n)); end."});
  host.component.OnCompile = [&](ScriptComponent& sender) {
    host.RegisterWriteLn(sender);
    // A function's result is the top cell, its first parameter below it.
    sender.RegisterHostFunction(
        [](TPSExec&, TPSStack& stack) {
          stack.SetInt(-1, stack.GetInt(-2) + stack.GetInt(-3));
          return true;
        },
        "function Add(a, b: Integer): Integer;");
    // A var parameter is a pointer cell; the accessors follow it.
    sender.RegisterHostFunction(
        [](TPSExec&, TPSStack& stack) {
          stack.SetInt(-1, stack.GetInt(-1) * 10);
          return true;
        },
        "procedure Bump(var x: Integer);");
  };
  ASSERT_TRUE(host.component.Compile()) << host.component.MessageAt(0).FullText();
  ASSERT_TRUE(host.component.Execute());
  EXPECT_EQ(host.output, (std::vector<std::string>{"50"}));
}

// For each element, Describe writes the numeric type code and the value. Non-string values are
// read as real and printed with FloatToText, so True prints as 1 and 7 as 7.
TEST(ScriptComponent, ArrayOfConstArgumentsCarryEachValueWithItsType) {
  Host host({"var n: Integer; begin n := 7; WriteLn(Describe([n, 'text', 2.5, True])); end."});
  host.component.OnCompile = [&](ScriptComponent& sender) {
    host.RegisterWriteLn(sender);
    sender.RegisterHostFunction(
        [](TPSExec&, TPSStack& stack) {
          // Each element is a pointer cell owning a copy of the value.
          Cell* array = stack.Item(-2);
          ArrRep* rep = Load<ArrRep*>(array->data);
          std::string text;
          // A null rep, for an empty array, skips the loop.
          for (std::uint32_t i = 0; rep != nullptr && i < rep->length; ++i) {
            // Element i lies i times the element size past the start of the data.
            const auto element = Load<PointerValue>(rep->data() + i * rep->element->memSize);
            const ValueRef value{element.data, element.type};
            text += std::to_string(static_cast<int>(element.type->code)) + ":";
            text += IsAnsiCode(value.type->code) ? ReadAnsi(value) : FloatToText(ReadReal(value));
            text += " ";
          }
          stack.SetAnsiString(-1, text);
          return true;
        },
        "function Describe(a: array of const): String;");
  };
  ASSERT_TRUE(host.component.Compile()) << host.component.MessageAt(0).FullText();
  ASSERT_TRUE(host.component.Execute()) << host.component.Exec().LastErrorText();
  ASSERT_EQ(host.output.size(), 1u);
  EXPECT_EQ(host.output[0], "6:7 10:text 9:2.5 1:1 ");
}

// Binding the class-typed Form stores the pointer, so Form <> nil holds. Binding Counter answers
// true but stores nothing, and a missing name answers false.
TEST(ScriptComponent, HostVariablesAreFoundAndBoundByName) {
  Host host({"begin Counter := Counter + 1; if Form <> nil then WriteLn('bound'); end."});
  host.component.OnCompImport = [](ScriptComponent&, TPSPascalCompiler& compiler) {
    compiler.AddType("TForm", static_cast<std::uint8_t>(BaseType::tcClass));
  };
  host.component.OnCompile = [&](ScriptComponent& sender) {
    host.RegisterWriteLn(sender);
    sender.DeclareHostVariable("Counter", "Integer");
    sender.DeclareHostVariable("Form", "TForm");
  };
  int form = 0;
  host.component.OnExecute = [&](ScriptComponent& sender) {
    EXPECT_TRUE(sender.BindHostVariable("Form", &form));
    EXPECT_TRUE(sender.BindHostVariable("Counter", &form));  // not a class: nothing stored
    EXPECT_FALSE(sender.BindHostVariable("Missing", &form));
    // OnExecute runs before the script, so Counter starts at 41 and the script's + 1 leaves 42.
    // The lookup ignores case.
    Store<std::int32_t>(sender.GetVariable("COUNTER")->data, 41);
  };
  ASSERT_TRUE(host.component.Compile()) << host.component.MessageAt(0).FullText();
  ASSERT_TRUE(host.component.Execute());
  EXPECT_EQ(Load<std::int32_t>(host.component.GetVariable("Counter")->data), 42);
  EXPECT_EQ(host.output, (std::vector<std::string>{"bound"}));
}

// The expected log puts the executor-side imports first, then the preprocessor's include requests,
// then the compile-side events and the unit lookup under its upper-case name. Next comes one
// verification per script procedure, then the run's events.
TEST(ScriptComponent, EventsFireInTheirOrder) {
  std::vector<std::string> log;
  ScriptComponent component;
  component.UsePreProcessor = true;
  component.SetMainFileName("main.Velmora");
  component.Script = {"{$I a.Velpart}", "uses Extra;", "{$I b.Velpart}", "begin FromUnit; end."};
  auto plugin = std::make_shared<TPSCustomPlugin>();
  plugin->Name = "logger";
  plugin->OnCompOnUses = [&](ScriptComponent&) { log.push_back("CompUses"); };
  plugin->OnExecOnUses = [&](ScriptComponent&) { log.push_back("ExecUses"); };
  plugin->OnCompileImport1 = [&](ScriptComponent&) { log.push_back("CompImport1"); };
  plugin->OnCompileImport2 = [&](ScriptComponent&) { log.push_back("CompImport2"); };
  plugin->OnExecImport1 = [&](ScriptComponent&, TPSExec&, TPSRuntimeClassImporter&) { log.push_back("ExecImport1"); };
  plugin->OnExecImport2 = [&](ScriptComponent&, TPSExec&, TPSRuntimeClassImporter&) { log.push_back("ExecImport2"); };
  component.Plugins.Add(plugin);
  component.OnExecImport = [&](ScriptComponent&, TPSExec&, TPSRuntimeClassImporter&) { log.push_back("OnExecImport"); };
  component.OnNeedFile = [&](ScriptComponent&, const std::string&, std::string& name, std::string& text) {
    log.push_back("OnNeedFile " + name);
    // Each included file is given as empty text, so only the event order matters.
    text = "";
    return true;
  };
  component.OnCompImport = [&](ScriptComponent&, TPSPascalCompiler&) { log.push_back("OnCompImport"); };
  component.OnCompile = [&](ScriptComponent&) { log.push_back("OnCompile"); };
  component.OnFindUnknownFile = [&](ScriptComponent&, const std::string&, std::string& name, std::string& text) {
    log.push_back("OnFindUnknownFile " + name);
    text = "unit Extra; interface procedure FromUnit; implementation procedure FromUnit; begin end; end.";
    return true;
  };
  component.OnVerifyProc = [&](ScriptComponent&, compiler::TPSInternalProcedure& proc, const std::string& decl,
                               bool&) { log.push_back("OnVerifyProc " + proc.Name + " " + decl); };
  component.OnExecute = [&](ScriptComponent&) { log.push_back("OnExecute"); };
  component.OnAfterExecute = [&](ScriptComponent&) { log.push_back("OnAfterExecute"); };
  ASSERT_TRUE(component.Compile());
  ASSERT_TRUE(component.Execute());
  EXPECT_EQ(log, (std::vector<std::string>{
                     "ExecImport1", "OnExecImport", "ExecImport2", "ExecUses", "OnNeedFile a.Velpart",
                     "OnNeedFile b.Velpart", "CompUses", "CompImport1", "OnCompImport", "CompImport2", "OnCompile",
                     "OnFindUnknownFile EXTRA", "OnVerifyProc Main Proc 0", "OnVerifyProc FromUnit 0",
                     "OnExecute", "OnAfterExecute"}));
}

// A procedure declared with no native fails the compile with one error at (0:0), naming the
// procedure in upper case.
TEST(ScriptComponent, AHostProcedureWithoutANativeIsAnErrorMessage) {
  Host host({"begin Missing; end."});
  host.component.OnCompile = [](ScriptComponent& sender) {
    sender.Compiler().AddHostFunction("procedure Missing;");  // declared, never bound
  };
  EXPECT_FALSE(host.component.Compile());
  ASSERT_EQ(host.component.MessageCount(), 1u);
  EXPECT_EQ(host.component.MessageAt(0).FullText(), "[Error] (0:0): Cannot Import MISSING");
}

// With KeepCompiledCode false, the compile gives the same result and messages as a full compile
// but leaves nothing to list or run. Turning it back on restores a full compile on the same
// component.
TEST(ScriptComponent, ACompileWithoutCodeSaysWhatAFullCompileSays) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"clean", {"procedure Say; begin WriteLn('said'); end;", "begin Say; end."}},
      {"hints", {"var unused: Integer;", "function F(x: Integer): Integer; var l: String; begin end;", "begin end."}},
      {"error", {"procedure P; begin WriteLn(1 + ); end;", "begin end."}},
      {"no native", {"procedure P; begin Missing; end;", "begin P; end."}},
  };
  for (const Case& c : cases) {
    Host full(c.lines), check(c.lines);
    for (Host* host : {&full, &check}) {
      // Both hosts declare Missing, so the "no native" case fails the same way in each. The lambda
      // captures the Host pointer, which stays valid for the whole loop iteration.
      host->component.OnCompile = [host](ScriptComponent& sender) {
        host->RegisterWriteLn(sender);
        sender.Compiler().AddHostFunction("procedure Missing;");
      };
    }
    check.component.KeepCompiledCode = false;
    const bool compiled = full.component.Compile();
    EXPECT_EQ(check.component.Compile(), compiled) << c.name;
    EXPECT_EQ(Messages(check.component), Messages(full.component)) << c.name;
    // Nothing of the check is left to list or run.
    EXPECT_THROW(
        {
          std::string code;
          check.component.CompiledCode(code);
        },
        EScriptComponentError)
        << c.name;
    EXPECT_FALSE(check.component.Execute()) << c.name;
    EXPECT_TRUE(check.output.empty()) << c.name;
    // The same component compiles in full again.
    check.component.KeepCompiledCode = true;
    EXPECT_EQ(check.component.Compile(), compiled) << c.name;
    // For the failed cases both runs answer false, so the outputs are compared either way.
    EXPECT_EQ(check.component.Execute(), full.component.Execute()) << c.name;
    EXPECT_EQ(check.output, full.output) << c.name;
  }
}

// With KeepLocalSymbols false, each procedure's local variables and labels are freed once it is
// compiled. The messages, code bytes and run must stay the same.
TEST(ScriptComponent, LocalsFreedAsCompiledChangeNothingButTheSymbolsLeft) {
  const std::vector<std::vector<std::string>> scripts = {
      {"function Twice(x: Integer): Integer; var t: Integer; begin t := x * 2; Result := t; end;",
       "procedure Jump; label done; var s: String; begin s := 'jumped'; goto done; s := 'no'; done: WriteLn(s); end;",
       "var g: Integer;", "begin g := Twice(21); WriteLn(IntToStr(g)); Jump; end."},
      {"procedure P; var unused: Integer; begin end;", "begin P; end."},
      {"procedure P; var i: Integer; begin i := ; end;", "begin end."},
  };
  // Answers true if any script procedure still holds local variables or labels.
  const auto localsLeft = [](ScriptComponent& component) {
    bool any = false;
    for (const auto& proc : component.Compiler().Procedures()) {
      if (const auto* internal = dynamic_cast<const compiler::TPSInternalProcedure*>(proc.get())) {
        any = any || !internal->ProcVars().empty() || !internal->Labels().empty();
      }
    }
    return any;
  };
  for (const auto& lines : scripts) {
    Host kept(lines), freed(lines);
    for (Host* host : {&kept, &freed}) {
      host->component.OnCompile = [host](ScriptComponent& sender) {
        host->RegisterWriteLn(sender);
        sender.Compiler().AddHostFunction("function IntToStr(i: Integer): String;");
      };
    }
    freed.component.KeepLocalSymbols = false;
    const bool compiled = kept.component.Compile();
    ASSERT_EQ(freed.component.Compile(), compiled) << lines.front();
    EXPECT_EQ(Messages(freed.component), Messages(kept.component)) << lines.front();
    // A failed compile has no code, so the comparisons below are skipped.
    if (!compiled) continue;
    // Completion reads the kept locals after the compile; the freed ones are gone.
    EXPECT_TRUE(localsLeft(kept.component)) << lines.front();
    EXPECT_FALSE(localsLeft(freed.component)) << lines.front();
    std::string keptCode, freedCode;
    kept.component.CompiledCode(keptCode);
    freed.component.CompiledCode(freedCode);
    EXPECT_EQ(freedCode, keptCode) << lines.front();
    EXPECT_EQ(freed.component.Execute(), kept.component.Execute()) << lines.front();
    EXPECT_EQ(freed.output, kept.output) << lines.front();
  }
}

// A long script's text is given back as the compile reads it: messages from its end still
// stand where they were written, and the component's own lines stay for the next compile.
TEST(ScriptComponent, ALongScriptsMessagesAndRunSurviveItsTextBeingGivenBack) {
  // Names of one width, so that the last lines' messages have the same columns.
  const auto name = [](int i) {
    // Pads to five digits, so name(7) gives "P00007" and name(7999) gives "P07999".
    const std::string digits = std::to_string(i);
    return "P" + std::string(5 - digits.size(), '0') + digits;
  };
  // Each procedure line has an unused local, which gives one hint per procedure. A bad script adds
  // a line with an error, and the last line calls the first and last procedures.
  const auto script = [&name](int procedures, bool bad) {
    std::vector<std::string> lines;
    for (int i = 0; i < procedures; ++i) {
      lines.push_back("procedure " + name(i) + "; var unused: Integer; begin WriteLn('" + name(i) + "'); end;");
    }
    lines.push_back(bad ? "procedure Bad; begin WriteLn(1 + ); end;" : "procedure Good; begin end;");
    lines.push_back("begin " + name(0) + "; " + name(procedures - 1) + "; end.");
    return lines;
  };
  for (const bool bad : {false, true}) {
    Host small(script(2, bad));
    // 8000 procedures against 2 puts 7998 more lines before the tail, so the last two messages
    // move down 7998 rows but keep their columns.
    Host large(script(8000, bad));  // some 600 KB of text
    const bool compiled = small.component.Compile();
    ASSERT_EQ(compiled, !bad);
    // Compiling twice checks that the component's own lines survive the first compile.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(large.component.Compile(), compiled) << round;
      // One hint per procedure, then the error: the last messages stand 7998 lines further on.
      const std::size_t count = small.component.MessageCount();
      ASSERT_EQ(large.component.MessageCount(), count + 7998) << round;
      for (std::size_t back = 1; back <= 2; ++back) {
        const auto& want = small.component.MessageAt(count - back);
        const auto& got = large.component.MessageAt(large.component.MessageCount() - back);
        EXPECT_EQ(got.ShortText(), want.ShortText()) << round;
        EXPECT_EQ(got.Row, want.Row + 7998) << round;
        EXPECT_EQ(got.Col, want.Col) << round;
      }
      if (compiled) {
        large.output.clear();
        ASSERT_TRUE(large.component.Execute());
        // The main block calls only the first and last procedures.
        EXPECT_EQ(large.output, (std::vector<std::string>{"P00000", "P07999"}));
      }
    }
  }
}

TEST(ScriptComponent, UnitsNobodyProvidesAreOneErrorNamingThem) {
  Host host({"uses Missing;", "begin end."});
  EXPECT_FALSE(host.component.Compile());
  ASSERT_EQ(host.component.MessageCount(), 1u);
  // The unit name starts at column 6 of "uses Missing;", which is where the error is placed.
  EXPECT_EQ(host.component.MessageAt(0).FullText(), "[Error] MISSING(1:6): Unknown identifier 'MISSING'");
}

TEST(ScriptComponent, ErrorsInsideAUnitNameTheUnitsFile) {
  Host host({"uses Broken;", "begin end."});
  host.component.OnFindUnknownFile = [](ScriptComponent&, const std::string&, std::string& name, std::string& text) {
    name = "broken.Velpart";
    text = "unit Broken;\ninterface\nvar x: NoType;\nimplementation\nend.";
    return true;
  };
  EXPECT_FALSE(host.component.Compile());
  ASSERT_EQ(host.component.MessageCount(), 1u);
  EXPECT_EQ(host.component.MessageAt(0).FullText(), "[Error] broken.Velpart(3:8): Unknown type 'NoType'");
}

TEST(ScriptComponent, LineRecordsNameTheFileEachStatementStandsIn) {
  Host host({"uses Extra;", "{$I part.Velpart}", "begin FromPart; FromUnit; end."});
  host.component.UsePreProcessor = true;
  host.component.SetMainFileName("main.Velmora");
  host.component.OnNeedFile = [](ScriptComponent&, const std::string&, std::string&, std::string& text) {
    text = "procedure FromPart; begin WriteLn('part'); end;";
    return true;
  };
  host.component.OnFindUnknownFile = [](ScriptComponent&, const std::string&, std::string& name, std::string& text) {
    name = "extra.Velpart";
    text = "unit Extra; interface procedure FromUnit; implementation\n"
           "procedure FromUnit; begin WriteLn('unit'); end; end.";
    return true;
  };
  ASSERT_TRUE(host.component.Compile()) << host.component.MessageAt(0).FullText();
  const std::string& debug = host.component.DebugInformation();
  for (const char* file : {"main.Velmora", "part.Velpart", "extra.Velpart"}) {
    // Each source file's name, followed by the name terminator, appears in the debug information.
    EXPECT_NE(debug.find(std::string(file) + container::kDebugNameEnd), std::string::npos) << file;
  }
  ASSERT_TRUE(host.component.Execute());
  EXPECT_EQ(host.output, (std::vector<std::string>{"part", "unit"}));
}

TEST(ScriptComponent, AVerifyProcRefusalFailsTheCompilation) {
  Host host({"procedure Secret; begin end;", "begin end."});
  host.component.OnVerifyProc = [](ScriptComponent&, compiler::TPSInternalProcedure& proc, const std::string&,
                                    bool& error) { error = proc.Name == "Secret"; };
  EXPECT_FALSE(host.component.Compile());
}

TEST(ScriptComponent, PreprocessorErrorsReachTheCaller) {
  Host host({"{$IFDEF X}", "begin end."});
  host.component.UsePreProcessor = true;
  // An unclosed IFDEF makes Compile throw EPSPreProcessor instead of returning false.
  EXPECT_THROW(host.component.Compile(), EPSPreProcessor);
  // Defines reach the preprocessor.
  Host defined({"{$IFDEF SHOW}begin WriteLn('shown'); end.{$ELSE}begin end.{$ENDIF}"});
  defined.component.UsePreProcessor = true;
  defined.component.Defines = {"SHOW"};
  ASSERT_TRUE(defined.component.Compile());
  ASSERT_TRUE(defined.component.Execute());
  EXPECT_EQ(defined.output, (std::vector<std::string>{"shown"}));
}

// A script handed over as one text compiles to the same container as its lines, stays
// with the component across compilations (also one the preprocessor refused), and gives
// way to lines put into Script afterwards.
TEST(ScriptComponent, AGivenTextCompilesLikeItsLinesAndStaysAfterwards) {
  const std::vector<std::string> lines = {"{$IFDEF SHOW}", "begin WriteLn('shown'); end.", "{$ELSE}",
                                          "begin WriteLn('hidden'); end.", "{$ENDIF}"};
  // The given text must compile to the same container as its lines, with or without the
  // preprocessor. It must also still be there on the second round.
  for (const bool preprocess : {false, true}) {
    SCOPED_TRACE(preprocess ? "preprocessor" : "no preprocessor");
    Host listed(lines);
    listed.component.UsePreProcessor = preprocess;
    listed.component.Defines = {"SHOW"};
    ASSERT_TRUE(listed.component.Compile());
    std::string expected;
    listed.component.CompiledCode(expected);

    Host given(std::vector<std::string>{});
    given.component.UsePreProcessor = preprocess;
    given.component.Defines = {"SHOW"};
    given.component.SetScriptText(listed.component.ScriptText());
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(given.component.Compile());
      std::string code;
      given.component.CompiledCode(code);
      EXPECT_EQ(code, expected);
      EXPECT_EQ(given.component.ScriptText(), listed.component.ScriptText());
    }
  }

  Host refused(std::vector<std::string>{});
  refused.component.UsePreProcessor = true;
  refused.component.SetScriptText("{$IFDEF X}\nbegin end.");
  // The preprocessor's refusal leaves the given text in place.
  EXPECT_THROW(refused.component.Compile(), EPSPreProcessor);
  EXPECT_EQ(refused.component.ScriptText(), "{$IFDEF X}\nbegin end.");

  // Assigning Script afterwards makes the lines what the next compile uses.
  refused.component.Script = {"begin WriteLn('lines'); end."};
  ASSERT_TRUE(refused.component.Compile());
  ASSERT_TRUE(refused.component.Execute());
  EXPECT_EQ(refused.output, (std::vector<std::string>{"lines"}));
  // Handing over a text again empties the lines.
  refused.component.SetScriptText("begin WriteLn('text'); end.");
  EXPECT_TRUE(refused.component.Script.empty());
  ASSERT_TRUE(refused.component.Compile());
  ASSERT_TRUE(refused.component.Execute());
  EXPECT_EQ(refused.output, (std::vector<std::string>{"lines", "text"}));
}

TEST(ScriptComponent, GuardOperationsRaise) {
  Host host({"begin Nested; WriteLn('after stop'); end."});
  // Stop outside a run throws.
  EXPECT_THROW(host.component.Stop(), EScriptComponentError);
  std::string raised;
  host.component.OnCompile = [&](ScriptComponent& sender) {
    host.RegisterWriteLn(sender);
    sender.RegisterHostFunction(
        [&](TPSExec&, TPSStack&) {
          try {
            // Starting a run from inside a running host function throws. Stop then halts the run
            // before WriteLn, yet the outer Execute still answers true.
            sender.Execute();
          } catch (const EScriptComponentError& error) {
            raised = error.what();
          }
          sender.Stop();
          return true;
        },
        "procedure Nested;");
  };
  ASSERT_TRUE(host.component.Compile());
  EXPECT_TRUE(host.component.Execute());
  EXPECT_EQ(raised, "Script engine already running");
  EXPECT_TRUE(host.output.empty());  // stopped before the next statement
}

TEST(ScriptComponent, OnLineHearsEveryInstruction) {
  Host host({"var i: Integer; begin for i := 1 to 3 do ; end."});
  int steps = 0;
  host.component.OnLine = [&steps](ScriptComponent&) { ++steps; };
  ASSERT_TRUE(host.component.Compile());
  ASSERT_TRUE(host.component.Execute());
  // Three loop iterations, each several instructions, must give more than 10 calls.
  EXPECT_GT(steps, 10);
}

TEST(ScriptComponent, NotificationVariantsGoThroughTheHost) {
  Host host({"begin Setting := 'x' + Setting; end."});
  host.component.OnCompile = [](ScriptComponent& sender) {
    sender.DeclareHostVariable("Setting", "!NotificationVariant");
  };
  ASSERT_TRUE(host.component.Compile()) << host.component.MessageAt(0).FullText();
  // Without notification handlers, reading Setting fails the run.
  EXPECT_FALSE(host.component.Execute());
  EXPECT_EQ(host.component.Exec().LastErrorText(), "Exception: Unable to read variant");
  // The error left the run paused; stopping it lets the next run start from the top.
  host.component.Stop();
  std::string written;
  // The getter returns the variable's name as its value, so the script writes 'x' + 'Setting',
  // which gives "xSetting".
  host.component.OnGetNotificationVariant = [](ScriptComponent&, const std::string& name) {
    Variant value{};
    VarFromAnsi(value, name);
    return value;
  };
  host.component.OnSetNotificationVariant = [&](ScriptComponent&, const std::string& name, const Variant& value) {
    written = name + "=" + VarToAnsi(value);
  };
  ASSERT_TRUE(host.component.Execute()) << host.component.Exec().LastErrorText();
  EXPECT_EQ(written, "Setting=xSetting");
}

TEST(ScriptPlugins, ItemsOfFreedPluginsDropOut) {
  ScriptComponent component;
  auto kept = std::make_shared<TPSCustomPlugin>();
  kept->Name = "kept";
  auto freed = std::make_shared<TPSCustomPlugin>();
  component.Plugins.Add(kept);
  component.Plugins.Add(freed);
  // Add with no argument makes an item with no plugin, which is shown as "<nil>".
  component.Plugins.Add();
  ASSERT_EQ(component.Plugins.Count(), 3u);
  // Dropping the last owner of freed removes its item, so the count falls from 3 to 2 and the
  // empty item moves to index 1.
  freed.reset();
  ASSERT_EQ(component.Plugins.Count(), 2u);
  EXPECT_EQ(component.Plugins.Item(0).DisplayName(), "kept");
  EXPECT_EQ(component.Plugins.Item(1).DisplayName(), "<nil>");
}

}  // namespace
}  // namespace velmora::engine
