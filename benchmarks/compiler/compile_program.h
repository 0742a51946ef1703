// The generated 50,000-line program of the shared compile benchmark (many functions
// with locals, loops, if, case and string work, then a main block calling each once),
// shared by the compile and the loading benchmarks.
#pragma once

#include <cstdio>
#include <string>

#include "engine/compiler/compiler.h"

namespace velmora::engine::compiler::bench {

// The same program text as the shared benchmark's generator writes.
inline std::string Function(int k) {
  const std::string n = std::to_string(k);
  const auto v = [](int x) { return std::to_string(x); };
  const int a = 3 + k % 5;
  const int b = 7 + k % 11;
  const int c = 2 + k % 3;
  const int d = 900 + k % 97;
  char name[16];
  std::snprintf(name, sizeof name, "F%05d", k);
  std::string text;
  text += "function " + std::string(name) + "(a, b: Integer): Integer;\nvar\n  i, x, y: Integer;\n  s: String;\nbegin\n";
  text += "  x := a * " + v(a) + " + b mod " + v(b) + ";\n  y := " + v(k % 13) + ";\n";
  text += "  for i := 1 to " + v(c) + " do\n  begin\n    if (x + i) mod 2 = 0 then\n      y := y + x div 2 + i\n";
  text += "    else\n      y := y + i * 2 + 1;\n  end;\n";
  text += "  while y > " + v(d) + " do\n    y := y - " + v(d - 3) + ";\n";
  text += "  s := 'f" + n + ":' + IntToStr(y);\n  if Length(s) > " + v(5 + k % 4) + " then\n    y := y + Length(s)\n";
  text += "  else\n    y := y + 1;\n  case y mod 4 of\n    0: y := y + " + v(11 + k % 7) + ";\n    1: y := y * 2;\n";
  text += "    2: y := y + 3;\n  else\n    y := y + 7;\n  end;\n  Result := (y + " + n + ") mod 10007;\nend;\n\n";
  return text;
}

struct Program {
  std::string text;
  int lines = 0;
};

inline const Program& CompileProgram() {
  static const Program program = [] {
    constexpr int kLines = 50000;
    constexpr int kFunctionLines = 31;
    const int functions = (kLines - 20) / (kFunctionLines + 1);
    Program p;
    p.text = "program BenchCompile;\n{$IFDEF FPC}{$I fpcprelude.inc}{$ENDIF}\n// compile\n\n";
    for (int k = 1; k <= functions; ++k) p.text += Function(k);
    p.text += "var\n  cs: Integer;\nbegin\n  cs := 0;\n";
    for (int k = 1; k <= functions; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "F%05d", k);
      p.text += "  cs := (cs + " + std::string(name) + "(cs mod 100, " + std::to_string(k % 50) + ")) mod 1000003;\n";
    }
    p.text += "  WriteLn('compile functions = " + std::to_string(functions) + " checksum = ' + IntToStr(cs));\n";
    p.text += "  debugSave(scr_Path + 'compile.out');\nend.\n";
    for (char ch : p.text) p.lines += ch == '\n' ? 1 : 0;
    return p;
  }();
  return program;
}

// The host functions the program calls, declared as the runner declares them.
inline void DeclareProgramHost(TPSPascalCompiler& compiler) {
  compiler.OnUses = [](TPSPascalCompiler& c, const std::string&) {
    c.AddHostFunction("procedure WriteLn(const lne: String);");
    c.AddHostFunction("procedure debugSave(const fname: String);");
    c.AddConstant("scr_Path", "String")->SetString("");
    return true;
  };
}

}  // namespace velmora::engine::compiler::bench
