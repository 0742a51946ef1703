// Compile errors: each situation's text and place, the first error stopping the
// compilation, and the hints and warnings that do not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler_codegen/harness.h"

namespace velmora::engine::testing {
namespace {

// A source text and the exact Messages() text it must produce: "ROW:COL TEXT" lines, or "" for a
// compilation without messages.
struct Case {
  std::string text;
  std::string messages;
};

// Each case compiles in its own harness, so no messages carry over; the case's text is printed
// with a failure.
void ExpectMessages(const std::vector<Case>& cases, CompileOptions options = {}) {
  for (const Case& c : cases) EXPECT_EQ(CompileMessages(c.text, options), c.messages) << c.text;
}

// The column is that of the token where the parser stopped, such as the ";" at column 8 of
// "program;"; at the end of the file it is one past the last character, as "begin" reports 1:6.
TEST(CompileErrors, ProgramStructure) {
  ExpectMessages({
      {"program;", "1:8 Identifier expected"},
      {"program P begin end.", "1:11 Semicolon (';') expected"},
      {"begin end", "1:10 period ('.') expected"},
      {"begin", "1:6 Unexpected end of file"},
      {"var x: Integer;", "1:16 Unexpected end of file"},
      {"var x: Integer; end.", "1:17 'BEGIN' expected"},
      {"x := 1;", "1:1 'BEGIN' expected"},
      {"uses Foo;", "1:6 Unknown identifier 'FOO'"},
      {"uses System;", "1:6 Duplicate identifier 'System'"},
      {"var a: Integer; uses X; begin end.", "1:17 'BEGIN' expected"},
      {"unit U; interface end.", "1:1 'BEGIN' expected"},
      {"procedure P; forward; begin end.", "1:11 Unsatisfied Forward P"},
      {"procedure P; const C = 1; begin end; begin end.", "1:14 'BEGIN' expected"},
      {"[Attr] procedure P; begin end; begin end.", "1:2 Unknown identifier ''"},
  });
  // The options relax the end of a program.
  EXPECT_EQ(CompileMessages("var x: Integer; end.", {.allow_no_begin = true}), "1:5 Variable 'x' never used");
  // With icAllowNoEnd declarations alone make a program, and the unused constant draws no hint.
  EXPECT_EQ(CompileMessages("const C = 1;", {.allow_no_end = true}), "");
  // With icAllowUnit a whole unit is accepted without any message.
  EXPECT_EQ(CompileMessages("unit U; interface procedure P; implementation procedure P; begin end; end.",
                            {.allow_unit = true}),
            "");
}

// A goto into a loop body and one out of it are both refused with "Invalid jump".
TEST(CompileErrors, Statements) {
  ExpectMessages({
      {"var x: Integer; begin x; end.", "1:24 Assignment expected"},
      {"var b: Boolean; begin if b b := True; end.", "1:28 'THEN' expected"},
      {"var b: Boolean; begin while b b := True; end.", "1:31 'DO' expected"},
      {"var i: Integer; begin for i = 1 to 2 do ; end.", "1:29 Assignment expected"},
      {"var i: Integer; begin for i := 1 till 2 do ; end.", "1:34 'TO' expected"},
      {"var i: Integer; begin for i := 1 to 2 ; end.", "1:39 'DO' expected"},
      {"var s: String; begin for s := 1 to 2 do ; end.", "1:26 Type mismatch"},
      {"var i: Integer; begin case i 1: ; end; end.", "1:30 'OF' expected"},
      {"var i: Integer; begin case i of 1 ; end; end.", "1:35 colon (':') expected"},
      {"var i: Integer; begin with i do ; end.", "1:28 Class type expected"},
      {"begin break; end.", "1:12 Not in a loop"},
      {"label L; begin goto L; end.", "1:27 Label 'L' not set"},
      {"begin goto Nowhere; end.", "1:12 Unknown identifier 'Nowhere'"},
      {"begin except end.", "1:7 'END' expected"},
      {"begin until end.", "1:7 Identifier expected"},
      {"begin repeat end.", "1:14 Identifier expected"},
      {"begin try end; end.", "1:11 Identifier expected"},
      {"begin 5; end.", "1:7 Identifier expected"},
      {"var i: Integer; begin i := 1 i := 2; end.", "1:30 Semicolon (';') expected"},
      {"label L; var b: Boolean; begin goto L; while b do begin L: end; end.", "1:57 Invalid jump"},
      {"label L; var b: Boolean; begin while b do begin goto L; end; L: end.", "1:60 Invalid jump"},
      {"label L; begin L end.", "1:18 colon (':') expected"},
  });
}

// Types are checked on assignment, comparison, indexing and var parameters alike; a Byte passed to
// a var Integer parameter is refused even though the values would fit.
TEST(CompileErrors, Expressions) {
  ExpectMessages({
      {"begin x := 1; end.", "1:7 Unknown identifier 'x'"},
      {"var i: Integer; s: String; begin if i = s then ; end.", "1:39 Type mismatch"},
      {"var s: String; begin s := 1; end.", "1:27 Type mismatch"},
      {"const S = 'abc'; begin S[1] := 'x'; end.", "1:24 Variable Expected"},
      {"var s: String; begin s[1] := 'xy'; end.", "1:30 Type mismatch"},
      {"procedure P; begin end; var x: Integer; begin x := P; end.", "1:52 No result"},
      {"begin WriteLn('a', 'b'); end.", "1:20 Invalid number of parameters"},
      {"begin WriteLn; end.", "1:14 Invalid number of parameters"},
      {"var a: array of Integer; begin a[1, 2] := 0; end.", "1:35 Closing square bracket (']') expected"},
      {"var a: array of Integer; begin a['x'] := 0; end.", "1:34 Type mismatch"},
      {"const X = 1 div 0; begin end.", "1:13 Divide by Zero"},
      {"var i: Integer; begin i := (1 + 2; end.", "1:34 Closing parenthesis expected"},
      {"var i: Integer; begin i := * 2; end.", "1:28 Syntax error"},
      {"procedure Swap(var a: Integer); begin end; begin Swap(3); end.", "1:55 Variable Expected"},
      {"procedure Swap(var a: Integer); begin end; var b: Byte; begin Swap(b); end.", "1:68 Type mismatch"},
      {"var i: Integer; begin i := @Nothing; end.", "1:29 Unknown identifier 'Nothing'"},
      {"var r: record a: Integer; end; begin r.b := 1; end.", "1:40 Unknown identifier 'b'"},
      {"var i: Integer; begin i := Ord('ab'); end.", "1:32 Type mismatch"},
      {"var d: (dA, dB); i: Integer; begin i := d; end.", "1:41 Type mismatch"},
      {"type TEmpty = record end; begin end.", "1:22 Identifier expected"},
      {"var b: Boolean; begin b := 1 < 'a'; end.", "1:30 Type mismatch"},
  });
}

// Tx and TX collide, and the message names the later spelling; Result may be declared as a
// variable, constant or type in none of these sections.
TEST(CompileErrors, DuplicateDeclarations) {
  // Each section checks its names against the symbols they may not repeat, in any case.
  ExpectMessages({
      {"type T = Integer; T = String; begin end.", "1:19 Duplicate identifier 'T'"},
      {"type Tx = Integer; TX = String; begin end.", "1:20 Duplicate identifier 'TX'"},
      {"var x: Integer; type x = Integer; begin end.", "1:22 Duplicate identifier 'x'"},
      {"type Integer = String; begin end.", "1:6 Duplicate identifier 'Integer'"},
      {"const C = 1; C = 2; begin end.", "1:14 Duplicate identifier 'C'"},
      {"const C = 1; var C: Integer; begin end.", "1:18 Duplicate identifier 'C'"},
      {"procedure P; begin end; var P: Integer; begin end.", "1:29 Duplicate identifier 'P'"},
      {"procedure P; begin end; const P = 1; begin end.", "1:31 Duplicate identifier 'P'"},
      {"var Result: Integer; begin end.", "1:5 Duplicate identifier 'Result'"},
      {"const Result = 1; begin end.", "1:7 Duplicate identifier 'Result'"},
      {"type Result = Integer; begin end.", "1:6 Duplicate identifier 'Result'"},
      {"var a, b, a: Integer; begin end.", "1:11 Duplicate identifier 'a'"},
      {"var x: Integer; var x: String; begin end.", "1:21 Duplicate identifier 'x'"},
      {"procedure P(a: Integer); var a: Integer; begin end; begin end.", "1:30 Duplicate identifier 'a'"},
      {"procedure P; var i, j, i: Integer; begin end; begin end.", "1:24 Duplicate identifier 'i'"},
      // A host procedure the script has not named yet is no symbol of the script's.
      {"var WriteLn: Integer; begin end.", "1:5 Variable 'WriteLn' never used"},
  });
}

// The string error points at the opening quote, column 15, and the comment error at the "{",
// column 7, each as the only message.
TEST(CompileErrors, AnUnclosedStringAtTheEndIsOneStringError) {
  EXPECT_EQ(CompileMessages("begin WriteLn('abc"), "1:15 String error");
  EXPECT_EQ(CompileMessages("begin { never closed"), "1:7 Comment error");
}

// The prefix before the parentheses is 27 characters, so column 1027 is the 1000th "("; in the
// same way 4026 is the 1000th "+" and 4024 the 1000th "not", each counted after its prefix, and
// 6007 is where the 1002nd "begin" starts.
TEST(CompileErrors, NestingTooDeepForTheStackIsAnError) {
  const std::string deep(5000, '(');
  EXPECT_EQ(CompileMessages("var i: Integer; begin i := " + deep + "1; end."), "1:1027 Nesting too deep");
  std::string blocks;
  for (int i = 0; i < 5000; ++i) blocks += "begin ";
  EXPECT_EQ(CompileMessages(blocks), "1:6007 Nesting too deep");
  std::string chain = "var i: Integer; begin i := 1";
  for (int i = 0; i < 5000; ++i) chain += " + i";
  EXPECT_EQ(CompileMessages(chain + "; end."), "1:4026 Nesting too deep");
  std::string nots = "var b: Boolean; begin b := ";
  for (int i = 0; i < 5000; ++i) nots += "not ";
  EXPECT_EQ(CompileMessages(nots + "b; end."), "1:4024 Nesting too deep");
}

// Each text nests 990 levels: 1 plus 990 ones gives 991 both for the parentheses and for the chain
// of sums.
TEST(CompileErrors, NestingJustBelowTheLimitsCompilesAndRuns) {
  // The deepest nestings the compiler accepts must not exhaust the stack either.
  std::string parens = "var i: Integer; begin i := ";
  for (int n = 0; n < 990; ++n) parens += "(";
  parens += "1";
  for (int n = 0; n < 990; ++n) parens += " + 1)";
  EXPECT_EQ(RunScript(parens + "; WriteLn(IntToStr(i)); end."), "991");
  std::string chain = "var i, j: Integer; begin j := 1; i := j";
  for (int n = 0; n < 990; ++n) chain += " + j";
  EXPECT_EQ(RunScript(chain + "; WriteLn(IntToStr(i)); end."), "991");
  std::string branches = "var i: Integer; begin i := 500; ";
  // 900 chained else branches, of which only the branch for i = 500 prints.
  for (int n = 0; n < 900; ++n) branches += "if i = " + std::to_string(n) + " then WriteLn('" + std::to_string(n) + "') else ";
  EXPECT_EQ(RunScript(branches + "WriteLn('none'); end."), "500");
}

// Messages come in the order they were added: the function's unused local, then its unset Result,
// then the warning in the main block, and the unused global g last, after the whole program.
TEST(CompilerMessages, HintsAndWarningsDoNotStopTheCompilation) {
  ScriptHarness harness(
      "var g: Integer;\n"
      "function F(x: Integer): Integer;\n"
      "var unused: String;\n"
      "begin\n"
      "end;\n"
      "var b: Boolean;\n"
      "begin\n"
      "  b := True and (F(1) = 2);\n"
      "end.");
  EXPECT_TRUE(harness.Compile());
  EXPECT_EQ(harness.Messages(),
            "3:5 Variable 'unused' never used\n"
            "2:10 Variable 'Result' never used\n"
            "8:8 \"True and\" is not needed\n"
            "1:5 Variable 'g' never used");
  // FullText puts the kind in brackets and the place in parentheses before the short text.
  EXPECT_EQ(harness.component.MessageAt(0).FullText(), "[Hint] (3:5): Variable 'unused' never used");
  EXPECT_EQ(harness.component.MessageAt(2).FullText(), "[Warning] (8:8): \"True and\" is not needed");
}

// xor, integer and/or, and Boolean operands that are both constants or both variables give no
// warning; each warning points at its operator and quotes it with the constant.
TEST(CompilerMessages, OnlyAndAndOrOfAConstantAndAVariableBooleanWarn) {
  ExpectMessages({
      {"var b: Boolean; begin b := True; b := b xor True; end.", ""},
      {"var i: Integer; begin i := 1; i := i and 0; i := i or 1; end.", ""},
      {"var b: Boolean; begin b := True and False; b := b and b; end.", ""},
      {"var b: Boolean; begin b := True; b := (b or False) and True; end.",
       "1:45 \"or False\" is not needed\n1:56 \"and True\" is not needed"},
  });
}

// A second compilation of the same component reports none of the first one's error.
TEST(CompilerMessages, EachCompilationStartsWithoutTheOldMessages) {
  ScriptHarness harness("begin x; end.");
  EXPECT_FALSE(harness.Compile());
  EXPECT_EQ(harness.component.MessageCount(), 1u);
  harness.component.Script = {"begin end."};
  EXPECT_TRUE(harness.Compile());
  EXPECT_EQ(harness.component.MessageCount(), 0u);
}

}  // namespace
}  // namespace velmora::engine::testing
