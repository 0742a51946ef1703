// The debug-information string a compilation hands out, byte for byte: the expected bytes
// in debug_text/ were written by the compiler's original writer (names and line records
// appended to one string as they were compiled), so however the records are kept in
// memory, the same bytes must come back. The executor's parsed form must be what that
// string reads as.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/executor/debuginfo.h"
#include "tests/compiler_codegen/harness.h"

namespace velmora::engine::testing {
namespace {

// Printable bytes as they are, a backslash doubled, every other byte as \xNN.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

const char kTwoProcs[] =
    "var Total, Count: Integer;\n"
    "function Twice(Value: Integer; const Name: String): Integer;\n"
    "var Spare, Other: Integer;\n"
    "begin\n"
    "  Spare := Value;\n"
    "  if Spare > 2 then\n"
    "    Result := Spare * 2\n"
    "  else begin\n"
    "    Other := 1; Result := Other;\n"
    "  end;\n"
    "end;\n"
    "procedure Loop;\n"
    "var I: Integer;\n"
    "begin\n"
    "  for I := 1 to 3 do\n"
    "    while Count < I do Count := Count + 1;\n"
    "  repeat Count := Count - 1 until Count <= 0;\n"
    "  case Count of 0: Total := 1; else Total := 2; end;\n"
    "  try Total := Total + 1; finally Count := 0; end;\n"
    "end;\n"
    "begin\n"
    "  Total := Twice(2, 'x');\n"
    "  Loop;\n"
    "  WriteLn(IntToStr(Total));\n"
    "end.";

const char kForwardBodies[] =
    "procedure Later(N: Integer); forward;\n"
    "function Sooner(N: Integer): Integer; forward;\n"
    "procedure First;\n"
    "begin\n"
    "  Later(1);\n"
    "end;\n"
    "function Sooner(N: Integer): Integer;\n"
    "begin\n"
    "  Result := N + 1;\n"
    "end;\n"
    "procedure Later(N: Integer);\n"
    "var Kept: Integer;\n"
    "begin\n"
    "  Kept := Sooner(N);\n"
    "  WriteLn(IntToStr(Kept));\n"
    "end;\n"
    "begin\n"
    "  First;\n"
    "end.";

struct DebugTextCase {
  const char* name;  // of the file with the expected bytes
  std::function<void(ScriptComponent&)> setUp;
};

std::string Expected(const char* name) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/compiler_codegen/debug_text/" + name + ".bin",
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Plain(ScriptComponent& c, const char* text) { c.Script = {text}; }

// A main file including two files, the first of which includes a third; statements of
// every file are compiled between those of the others.
void Includes(ScriptComponent& c) {
  c.UsePreProcessor = true;
  c.SetMainFileName("main.Velmora");
  c.Script = {"var G: Integer;", "{$I first.Velpart}", "procedure Mid;", "begin", "  G := 5;", "end;",
              "{$I second.Velpart}", "begin", "  First; Mid;", "  Second;", "end."};
  c.OnNeedFile = [](ScriptComponent&, const std::string&, std::string& name, std::string& text) {
    if (name == "first.Velpart") {
      text = "procedure First;\nbegin\n  G := 1;\n{$I deep.Velpart}\n  G := 3;\nend;\n";
    } else if (name == "deep.Velpart") {
      text = "  G := 2;\n  G := G + 20;\n";
    } else {
      text = "procedure Second;\nvar L: Integer;\nbegin\n  L := G;\n  G := L * 2;\nend;\n";
    }
    return true;
  };
}

void WithUnit(ScriptComponent& c) {
  c.UsePreProcessor = true;
  c.SetMainFileName("main.Velmora");
  c.Script = {"uses Extra;", "var M: Integer;", "begin", "  M := FromUnit(4);", "  WriteLn(IntToStr(M));", "end."};
  c.OnFindUnknownFile = [](ScriptComponent&, const std::string&, std::string& name, std::string& text) {
    name = "extra.Velpart";
    text = "unit Extra;\ninterface\nfunction FromUnit(A: Integer): Integer;\nimplementation\n"
           "var Hidden: Integer;\n"
           "function FromUnit(A: Integer): Integer;\nvar T: Integer;\nbegin\n  T := A + Hidden;\n"
           "  Result := T;\nend;\nend.";
    return true;
  };
}

// Every second statement gets no line record.
void RefusingLines(ScriptComponent& c) {
  c.Script = {kTwoProcs};
  auto calls = std::make_shared<int>(0);
  c.Compiler().OnWriteLine = [calls](TPSPascalCompiler&, std::uint32_t) { return ++*calls % 2 == 0; };
}

// Lines mapped by a handler of the host's: odd rows to one file, even rows to another.
void RenamingFiles(ScriptComponent& c) {
  c.Script = {kTwoProcs};
  const ScriptComponent::NotifyEvent previous = c.OnCompile;
  c.OnCompile = [previous](ScriptComponent& sender) {
    if (previous) previous(sender);
    sender.Compiler().OnTranslateLineInfo = [](TPSPascalCompiler&, std::uint32_t& position, std::uint32_t& row,
                                                std::uint32_t& col, std::string_view& file) {
      static const std::string kOdd = "odd.inc";
      static const std::string kEven = "a rather longer name for the even rows.inc";
      file = row % 2 ? kOdd : kEven;
      position += 1000;
      row = row * 3;
      col += 7;
    };
  };
}

const std::vector<DebugTextCase>& Cases() {
  static const std::vector<DebugTextCase> cases = {
      {"TwoProcs", [](ScriptComponent& c) { Plain(c, kTwoProcs); }},
      {"ForwardBodies", [](ScriptComponent& c) { Plain(c, kForwardBodies); }},
      {"Includes", Includes},
      {"WithUnit", WithUnit},
      {"RefusingLines", RefusingLines},
      {"RenamingFiles", RenamingFiles},
  };
  return cases;
}

TEST(DebugText, SameBytesAsTheOriginalWriter) {
  for (const DebugTextCase& c : Cases()) {
    ScriptHarness harness("");
    c.setUp(harness.component);
    ASSERT_TRUE(harness.Compile()) << c.name << ": " << harness.Messages();
    const std::string expected = Expected(c.name);
    ASSERT_FALSE(expected.empty()) << c.name;
    EXPECT_EQ(Escaped(harness.component.DebugInformation()), Escaped(expected)) << c.name;
  }
}

// The executor reads the compiler's records without their string; a second component
// reads the text of the first, as a host loading a string would.
TEST(DebugText, ParsedAsItsStringReads) {
  for (const DebugTextCase& c : Cases()) {
    ScriptHarness harness("");
    c.setUp(harness.component);
    ASSERT_TRUE(harness.Compile()) << c.name << ": " << harness.Messages();
    TPSDebugExec& exec = harness.component.DebugExec();
    const DebugInfo fromRecords = exec.DebugData();  // read before the text is made
    EXPECT_FALSE(fromRecords.procs.empty()) << c.name;
    EXPECT_TRUE(fromRecords == ReadDebugInfo(Expected(c.name), exec.ProcCount())) << c.name;
  }
}

}  // namespace
}  // namespace velmora::engine::testing
