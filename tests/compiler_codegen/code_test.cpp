// The instructions each construct compiles to, as the code listing shows them.
#include <gtest/gtest.h>

#include <string>

#include "tests/compiler_codegen/harness.h"

namespace velmora::engine::testing {
namespace {

// Compiles the statements as the main block after the shared declarations and returns
// the main procedure's code.
std::string MainCode(const std::string& statements) {
  // Globals number in declaration order: i 0, n 1, b 2, s 3, r 4, arr 5 and d 6. The listings call
  // P as procedure 1 and F as procedure 2.
  ScriptHarness harness(
      "var i, n: Integer; b: Boolean; s: String;\n"
      "  r: record a, b: Integer; end; arr: array[1..3] of Integer; d: array of array of Integer;\n"
      "procedure P(var x: Integer; const y: String); begin end;\n"
      "function F(a: Integer): Integer; begin Result := a; end;\n"
      "begin\n" +
      statements + "\nend.");
  // A failed compile returns its messages, so a broken expectation shows why.
  if (!harness.Compile()) return "compile: " + harness.Messages();
  return harness.Code(0);
}

// The number after // is the stack depth, which PUSHTYPE raises and POP lowers. The Boolean is
// copied into a U8 temporary and SETFLAG takes its negation; the temporary is popped before
// FLAGGOTO because the flag outlives it. The target is five bytes past the jump's start plus the
// offset: 24 + 5 + 20 = 49.
TEST(CodeGeneration, IfEvaluatesIntoAFlagTemporary) {
  EXPECT_EQ(MainCode("if b then n := 1 else n := 2;"),
            " [0] PUSHTYPE 1(U8) // 1\n"
            " [5] ASSIGN Base[1], GlobalVar[2]\n"
            " [16] SETFLAG NOT Base[1]\n"
            " [23] POP // 0\n"
            " [24] FLAGGOTO currpos + 20 [49]\n"
            " [29] ASSIGN GlobalVar[1], [1]\n"
            " [44] GOTO currpos + 15 [64]\n"
            " [49] ASSIGN GlobalVar[1], [2]\n"
            " [64] RET\n");
}

TEST(CodeGeneration, LoopsKeepTheirFlagForTheWholeLoop) {
  // The comparison temporary is pushed once before the loop and popped only after it, at 101,
  // which is where break jumps. The backward offset wraps modulo 2^32: 96 + 5 + 4294967200 -
  // 4294967296 = 5.
  EXPECT_EQ(MainCode("while n < 10 do begin if n = 5 then break; n := n + 1; end;"),
            " [0] PUSHTYPE 1(U8) // 1\n"
            " [5] COMPARE into Base[1]: GlobalVar[1] < [10]\n"
            " [26] COND_NOT_GOTO currpos + 70 Base[1] [101]\n"
            " [36] PUSHTYPE 1(U8) // 2\n"
            " [41] COMPARE into Base[2]: GlobalVar[1] = [5]\n"
            " [62] SETFLAG NOT Base[2]\n"
            " [69] POP // 1\n"
            " [70] FLAGGOTO currpos + 5 [80]\n"
            " [75] GOTO currpos + 21 [101]\n"
            " [80] CALC GlobalVar[1] + [1]\n"
            " [96] GOTO currpos + 4294967200 [5]\n"
            " [101] POP // 0\n"
            " [102] RET\n");
  // COND_NOT_GOTO also counts from five bytes past its start, although its operand follows: 42 + 5
  // - 42 = 5, back to the body.
  EXPECT_EQ(MainCode("repeat n := n + 1 until n > 3;"),
            " [0] PUSHTYPE 1(U8) // 1\n"
            " [5] CALC GlobalVar[1] + [1]\n"
            " [21] COMPARE into Base[1]: GlobalVar[1] > [3]\n"
            " [42] COND_NOT_GOTO currpos + 4294967254 Base[1] [5]\n"
            " [52] POP // 0\n"
            " [53] RET\n");
}

TEST(CodeGeneration, BreakInsideACasePopsTheCaseTemporaries) {
  // The case selector is copied into an S32 temporary and each label is compared into a second
  // one. continue uses POP2/GOTO to drop both and land on the INC at 152, skipping the POPs at 150
  // and 151. break drops both and leaves the loop at 163, where the loop's own temporary is
  // popped.
  EXPECT_EQ(MainCode("for i := 1 to n do case i of 1: continue; 2: break; end;"),
            " [0] ASSIGN GlobalVar[0], [1]\n"
            " [15] PUSHTYPE 1(U8) // 1\n"
            " [20] COMPARE into Base[1]: GlobalVar[0] <= GlobalVar[1]\n"
            " [37] COND_NOT_GOTO currpos + 121 Base[1] [163]\n"
            " [47] PUSHTYPE 16(S32) // 2\n"
            " [52] ASSIGN Base[2], GlobalVar[0]\n"
            " [63] PUSHTYPE 1(U8) // 3\n"
            " [68] COMPARE into Base[3]: Base[2] = [1]\n"
            " [89] COND_NOT_GOTO currpos + 15 Base[3] [109]\n"
            " [99] POP2/GOTO currpos + 48 [152]\n"
            " [104] GOTO currpos + 41 [150]\n"
            " [109] COMPARE into Base[3]: Base[2] = [2]\n"
            " [130] COND_NOT_GOTO currpos + 15 Base[3] [150]\n"
            " [140] POP2/GOTO currpos + 18 [163]\n"
            " [145] GOTO currpos + 0 [150]\n"
            " [150] POP // 2\n"
            " [151] POP // 1\n"
            " [152] INC GlobalVar[0]\n"
            " [158] GOTO currpos + 4294967153 [20]\n"
            " [163] POP // 0\n"
            " [164] RET\n");
}

TEST(CodeGeneration, TryFramesNameTheirBlocks) {
  // The header's other numbers are offsets of listed instructions, 17 and 34 here, and each block
  // closes with its own POPEXCEPTION operand.
  EXPECT_EQ(MainCode("try n := 0; finally n := 1; end;"),
            " [0] PUSHEXCEPTION 17 4294967295 4294967295 34\n"
            " [17] ASSIGN GlobalVar[1], [0]\n"
            " [32] POPEXCEPTION 0\n"
            " [34] ASSIGN GlobalVar[1], [1]\n"
            " [49] POPEXCEPTION 1\n"
            " [51] RET\n");
  // With both parts, the header lists 17, 34 and 51, and the three blocks close with operands 0, 2
  // and 3.
  EXPECT_EQ(MainCode("try n := 0; except n := 1; finally n := 2; end;"),
            " [0] PUSHEXCEPTION 4294967295 17 34 51\n"
            " [17] ASSIGN GlobalVar[1], [0]\n"
            " [32] POPEXCEPTION 0\n"
            " [34] ASSIGN GlobalVar[1], [1]\n"
            " [49] POPEXCEPTION 2\n"
            " [51] ASSIGN GlobalVar[1], [2]\n"
            " [66] POPEXCEPTION 3\n"
            " [68] RET\n");
}

TEST(CodeGeneration, CallsPushArgumentsLastFirstAndTheResultReferenceLast) {
  // y, a const String, is pushed first as a copy of s in Base[1]; then x, a var Integer, is pushed
  // as a pointer to n in Base[2].
  EXPECT_EQ(MainCode("P(n, s);"),
            " [0] PUSHTYPE 10(String) // 1\n"
            " [5] ASSIGN Base[1], GlobalVar[3]\n"
            " [16] PUSHTYPE 17(Pointer) // 2\n"
            " [21] SETPOINTER Base[2]: GlobalVar[1]\n"
            " [32] CALL 1\n"
            " [37] POP // 1\n"
            " [38] POP // 0\n"
            " [39] RET\n");
  // A global destination gets the result through a temporary: the callee might read it.
  EXPECT_EQ(MainCode("n := F(n) + 1;"),
            " [0] PUSHTYPE 16(S32) // 1\n"
            " [5] PUSHTYPE 16(S32) // 2\n"
            " [10] ASSIGN Base[2], GlobalVar[1]\n"
            " [21] PUSHVAR Base[1] // 3\n"
            " [27] CALL 2\n"
            " [32] POP // 2\n"
            " [33] POP // 1\n"
            " [34] ASSIGN GlobalVar[1], Base[1]\n"
            " [45] POP // 0\n"
            " [46] CALC GlobalVar[1] + [1]\n"
            " [62] RET\n");
  // Result and locals are private: the call writes straight into them.
  ScriptHarness harness("function G(x: Integer): Integer; begin Result := G(x - 1) + G(x - 2); end; begin end.");
  ASSERT_TRUE(harness.Compile());
  // Inside G, Base[-2] is x and Base[-1] is Result. The first call's result reference is Result
  // itself, and the second's is the temporary Base[1], added to Result afterwards.
  EXPECT_EQ(harness.Code(1),
            " [0] PUSHTYPE 16(S32) // 1\n"
            " [5] ASSIGN Base[1], Base[-2]\n"
            " [16] CALC Base[1] - [1]\n"
            " [32] PUSHVAR Base[-1] // 2\n"
            " [38] CALL 1\n"
            " [43] POP // 1\n"
            " [44] POP // 0\n"
            " [45] PUSHTYPE 16(S32) // 1\n"
            " [50] PUSHTYPE 16(S32) // 2\n"
            " [55] ASSIGN Base[2], Base[-2]\n"
            " [66] CALC Base[2] - [2]\n"
            " [82] PUSHVAR Base[1] // 3\n"
            " [88] CALL 1\n"
            " [93] POP // 2\n"
            " [94] POP // 1\n"
            " [95] CALC Base[-1] + Base[1]\n"
            " [107] POP // 0\n"
            " [108] RET\n");
  // Assigning one character of a string compiles to a call that is given a pointer to s, the index
  // 2 and the character, pushed in that order.
  EXPECT_EQ(MainCode("s[2] := 'x';"),
            " [0] PUSHTYPE 17(Pointer) // 1\n"
            " [5] SETPOINTER Base[1]: GlobalVar[3]\n"
            " [16] PUSHTYPE 16(S32) // 2\n"
            " [21] ASSIGN Base[2], [2]\n"
            " [36] PUSHTYPE 5(Char) // 3\n"
            " [41] ASSIGN Base[3], [#120]\n"
            " [53] CALL 3\n"
            " [58] POP // 2\n"
            " [59] POP // 1\n"
            " [60] POP // 0\n"
            " [61] RET\n");
}

// A constant index into arr is reduced at compile time, 2 - 1 giving [1], while i is copied into a
// temporary first.
TEST(CodeGeneration, SelectorsChainThroughPointerTemporaries) {
  // with r keeps a pointer to r in a temporary, and the fields are addressed through it by index,
  // a as [0] and b as [1].
  EXPECT_EQ(MainCode("with r do a := b;"),
            " [0] PUSHTYPE 17(Pointer) // 1\n"
            " [5] SETPOINTER Base[1]: GlobalVar[4]\n"
            " [16] ASSIGN Base[1].[0], Base[1].[1]\n"
            " [35] POP // 0\n"
            " [36] RET\n");
  // A computed index of a static array is reduced by its low bound first.
  EXPECT_EQ(MainCode("arr[i] := arr[2];"),
            " [0] PUSHTYPE 16(S32) // 1\n"
            " [5] ASSIGN Base[1], GlobalVar[0]\n"
            " [16] CALC Base[1] - [1]\n"
            " [32] ASSIGN GlobalVar[5].Base[1], GlobalVar[5].[1]\n"
            " [51] POP // 0\n"
            " [52] RET\n");
  // The first dynamic index builds a pointer to d[i], and n then indexes through that pointer
  // directly.
  EXPECT_EQ(MainCode("d[i][n] := 0;"),
            " [0] PUSHTYPE 17(Pointer) // 1\n"
            " [5] SETPOINTER Base[1]: GlobalVar[6].GlobalVar[0]\n"
            " [20] ASSIGN Base[1].GlobalVar[1], [0]\n"
            " [39] POP // 0\n"
            " [40] RET\n");
}

TEST(CodeGeneration, OperationsWriteStraightIntoTheirDestination) {
  // The right operand reads the destination, so the left one may not be stored first.
  EXPECT_EQ(MainCode("n := n - (i - n);"),
            " [0] PUSHTYPE 16(S32) // 1\n"
            " [5] ASSIGN Base[1], GlobalVar[0]\n"
            " [16] CALC Base[1] - GlobalVar[1]\n"
            " [28] CALC GlobalVar[1] - Base[1]\n"
            " [40] POP // 0\n"
            " [41] RET\n");
  // Here the difference is built in a temporary and then stored, since storing i into n first
  // would lose n before it is subtracted.
  EXPECT_EQ(MainCode("n := i - n;"),
            " [0] PUSHTYPE 16(S32) // 1\n"
            " [5] ASSIGN Base[1], GlobalVar[0]\n"
            " [16] CALC Base[1] - GlobalVar[1]\n"
            " [28] ASSIGN GlobalVar[1], Base[1]\n"
            " [39] POP // 0\n"
            " [40] RET\n");
  // When the destination is also the left operand, no temporary is needed: not b becomes BNOT in
  // place, and i * 2 + n becomes two CALCs into i.
  EXPECT_EQ(MainCode("b := not b; i := i * 2 + n;"),
            " [0] BNOT GlobalVar[2]\n"
            " [6] CALC GlobalVar[0] * [2]\n"
            " [22] CALC GlobalVar[0] + GlobalVar[1]\n"
            " [34] RET\n");
}

// Offsets stay consistent past the long texts: FLAGGOTO at 143 reaches 143 + 5 + 56 = 204, just
// past the 56-byte CALC.
TEST(CodeGeneration, TextConstantsPastTheInlineOperandKeepTheirPlace) {
  // Each instruction has one operand too long for the operand's inline bytes among short ones.
  EXPECT_EQ(MainCode("s := 'a text constant longer than the operand buffer holds';"
                     "if s <> 'another long text constant to compare with' then"
                     "  s := s + 'and a third long text constant to append';"),
            " [0] ASSIGN GlobalVar[3], ['a text constant longer than the operand buffer holds']\n"
            " [67] PUSHTYPE 1(U8) // 1\n"
            " [72] COMPARE into Base[1]: GlobalVar[3] <> ['another long text constant to compare with']\n"
            " [135] SETFLAG NOT Base[1]\n"
            " [142] POP // 0\n"
            " [143] FLAGGOTO currpos + 56 [204]\n"
            " [148] CALC GlobalVar[3] + ['and a third long text constant to append']\n"
            " [204] RET\n");
}

TEST(CodeGeneration, ShortCircuitJumpsOverTheRightOperand) {
  // With short-circuit evaluation on, a false a skips the AND entirely: 0 + 5 + 17 = 22 is the
  // RET.
  ScriptHarness harness("var a, b: Boolean; begin a := a and b; end.", {.short_circuit = true});
  ASSERT_TRUE(harness.Compile());
  EXPECT_EQ(harness.Code(0),
            " [0] COND_NOT_GOTO currpos + 17 GlobalVar[0] [22]\n"
            " [10] CALC GlobalVar[0] AND GlobalVar[1]\n"
            " [22] RET\n");
}

TEST(CodeGeneration, ProcedureBodiesPushTheirLocals) {
  ScriptHarness harness(
      "function G(x: Integer): String; var a: Byte; t: String; begin t := IntToStr(x + a); Result := t; end;\n"
      "begin G(1); end.");
  ASSERT_TRUE(harness.Compile());
  // The locals a and t take Base[1] and Base[2] on entry. IntToStr's result reference is t itself,
  // and Result receives t at the end.
  EXPECT_EQ(harness.Code(1),
            " [0] PUSHTYPE 0(U8) // 1\n"
            " [5] PUSHTYPE 10(String) // 2\n"
            " [10] PUSHTYPE 20(S64) // 3\n"
            // The Integer sum is computed at its own width, then widened into the argument.
            " [15] PUSHTYPE 16(S32) // 4\n"
            " [20] ASSIGN Base[4], Base[-2]\n"
            " [31] CALC Base[4] + Base[1]\n"
            " [43] ASSIGN Base[3], Base[4]\n"
            " [54] POP // 3\n"
            " [55] PUSHVAR Base[2] // 4\n"
            " [61] CALL 2\n"
            " [66] POP // 3\n"
            " [67] POP // 2\n"
            " [68] ASSIGN Base[-1], Base[2]\n"
            " [79] RET\n");
}

}  // namespace
}  // namespace velmora::engine::testing
