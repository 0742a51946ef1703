// The instructions each construct compiles to (in the disassembler's text form).
#include <gtest/gtest.h>

#include <string>

#include "tests/compiler_codegen/harness.h"

namespace velmora::engine::testing {
namespace {

// Compiles the statements as the main block after the shared declarations and returns
// the main procedure's code.
std::string MainCode(const std::string& statements) {
  ScriptHarness harness(
      "var i, n: Integer; b: Boolean; s: String;\n"
      "  r: record a, b: Integer; end; arr: array[1..3] of Integer; d: array of array of Integer;\n"
      "procedure P(var x: Integer; const y: String); begin end;\n"
      "function F(a: Integer): Integer; begin Result := a; end;\n"
      "begin\n" +
      statements + "\nend.");
  if (!harness.Compile()) return "compile: " + harness.Messages();
  return harness.Code(0);
}

TEST(CodeGeneration, IfEvaluatesIntoAFlagTemporary) {
  EXPECT_EQ(MainCode("if b then n := 1 else n := 2;"),
            "0: PushType T1\n"
            "5: Assign L0, G2\n"
            "16: SetFlag L0, 1\n"
            "23: Pop\n"
            "24: FlagGoto ->49\n"
            "29: Assign G1, 1\n"
            "44: Goto ->64\n"
            "49: Assign G1, 2\n"
            "64: Ret\n");
}

TEST(CodeGeneration, LoopsKeepTheirFlagForTheWholeLoop) {
  EXPECT_EQ(MainCode("while n < 10 do begin if n = 5 then break; n := n + 1; end;"),
            "0: PushType T1\n"
            "5: Compare Less, L0, G1, 10\n"
            "26: CondNotGoto ->101, L0\n"
            "36: PushType T1\n"
            "41: Compare Equal, L1, G1, 5\n"
            "62: SetFlag L1, 1\n"
            "69: Pop\n"
            "70: FlagGoto ->80\n"
            "75: Goto ->101\n"
            "80: Calc Add, G1, 1\n"
            "96: Goto ->5\n"
            "101: Pop\n"
            "102: Ret\n");
  EXPECT_EQ(MainCode("repeat n := n + 1 until n > 3;"),
            "0: PushType T1\n"
            "5: Calc Add, G1, 1\n"
            "21: Compare Greater, L0, G1, 3\n"
            "42: CondNotGoto ->5, L0\n"
            "52: Pop\n"
            "53: Ret\n");
}

TEST(CodeGeneration, BreakInsideACasePopsTheCaseTemporaries) {
  EXPECT_EQ(MainCode("for i := 1 to n do case i of 1: continue; 2: break; end;"),
            "0: Assign G0, 1\n"
            "15: PushType T1\n"
            "20: Compare LessEqual, L0, G0, G1\n"
            "37: CondNotGoto ->163, L0\n"
            "47: PushType T16\n"
            "52: Assign L1, G0\n"
            "63: PushType T1\n"
            "68: Compare Equal, L2, L1, 1\n"
            "89: CondNotGoto ->109, L2\n"
            "99: Pop2Goto ->152\n"
            "104: Goto ->150\n"
            "109: Compare Equal, L2, L1, 2\n"
            "130: CondNotGoto ->150, L2\n"
            "140: Pop2Goto ->163\n"
            "145: Goto ->150\n"
            "150: Pop\n"
            "151: Pop\n"
            "152: Inc G0\n"
            "158: Goto ->20\n"
            "163: Pop\n"
            "164: Ret\n");
}

TEST(CodeGeneration, TryFramesNameTheirBlocks) {
  EXPECT_EQ(MainCode("try n := 0; finally n := 1; end;"),
            "0: PushExcept 34 - - 51\n"
            "17: Assign G1, 0\n"
            "32: PopExcept 0\n"
            "34: Assign G1, 1\n"
            "49: PopExcept 1\n"
            "51: Ret\n");
  EXPECT_EQ(MainCode("try n := 0; except n := 1; finally n := 2; end;"),
            "0: PushExcept - 34 51 68\n"
            "17: Assign G1, 0\n"
            "32: PopExcept 0\n"
            "34: Assign G1, 1\n"
            "49: PopExcept 2\n"
            "51: Assign G1, 2\n"
            "66: PopExcept 3\n"
            "68: Ret\n");
}

TEST(CodeGeneration, CallsPushArgumentsLastFirstAndTheResultReferenceLast) {
  EXPECT_EQ(MainCode("P(n, s);"),
            "0: PushType T10\n"
            "5: Assign L0, G3\n"
            "16: PushType T17\n"
            "21: SetPointer L1, G1\n"
            "32: Call #1\n"
            "37: Pop\n"
            "38: Pop\n"
            "39: Ret\n");
  // A global destination gets the result through a temporary: the callee might read it.
  EXPECT_EQ(MainCode("n := F(n) + 1;"),
            "0: PushType T16\n"
            "5: PushType T16\n"
            "10: Assign L1, G1\n"
            "21: PushVar L0\n"
            "27: Call #2\n"
            "32: Pop\n"
            "33: Pop\n"
            "34: Assign G1, L0\n"
            "45: Pop\n"
            "46: Calc Add, G1, 1\n"
            "62: Ret\n");
  // Result and locals are private: the call writes straight into them.
  ScriptHarness harness("function G(x: Integer): Integer; begin Result := G(x - 1) + G(x - 2); end; begin end.");
  ASSERT_TRUE(harness.Compile());
  EXPECT_EQ(harness.Code(1),
            "0: PushType T16\n"
            "5: Assign L0, P1\n"
            "16: Calc Sub, L0, 1\n"
            "32: PushVar P0\n"
            "38: Call #1\n"
            "43: Pop\n"
            "44: Pop\n"
            "45: PushType T16\n"
            "50: PushType T16\n"
            "55: Assign L1, P1\n"
            "66: Calc Sub, L1, 2\n"
            "82: PushVar L0\n"
            "88: Call #1\n"
            "93: Pop\n"
            "94: Pop\n"
            "95: Calc Add, P0, L0\n"
            "107: Pop\n"
            "108: Ret\n");
  EXPECT_EQ(MainCode("s[2] := 'x';"),
            "0: PushType T17\n"
            "5: SetPointer L0, G3\n"
            "16: PushType T16\n"
            "21: Assign L1, 2\n"
            "36: PushType T5\n"
            "41: Assign L2, #120\n"
            "53: Call #3\n"
            "58: Pop\n"
            "59: Pop\n"
            "60: Pop\n"
            "61: Ret\n");
}

TEST(CodeGeneration, SelectorsChainThroughPointerTemporaries) {
  EXPECT_EQ(MainCode("with r do a := b;"),
            "0: PushType T17\n"
            "5: SetPointer L0, G4\n"
            "16: Assign L0[0], L0[1]\n"
            "35: Pop\n"
            "36: Ret\n");
  // A computed index of a static array is reduced by its low bound first.
  EXPECT_EQ(MainCode("arr[i] := arr[2];"),
            "0: PushType T16\n"
            "5: Assign L0, G0\n"
            "16: Calc Sub, L0, 1\n"
            "32: Assign G5[L0], G5[1]\n"
            "51: Pop\n"
            "52: Ret\n");
  EXPECT_EQ(MainCode("d[i][n] := 0;"),
            "0: PushType T17\n"
            "5: SetPointer L0, G6[G0]\n"
            "20: Assign L0[G1], 0\n"
            "39: Pop\n"
            "40: Ret\n");
}

TEST(CodeGeneration, OperationsWriteStraightIntoTheirDestination) {
  // The right operand reads the destination, so the left one may not be stored first.
  EXPECT_EQ(MainCode("n := n - (i - n);"),
            "0: PushType T16\n"
            "5: Assign L0, G0\n"
            "16: Calc Sub, L0, G1\n"
            "28: Calc Sub, G1, L0\n"
            "40: Pop\n"
            "41: Ret\n");
  EXPECT_EQ(MainCode("n := i - n;"),
            "0: PushType T16\n"
            "5: Assign L0, G0\n"
            "16: Calc Sub, L0, G1\n"
            "28: Assign G1, L0\n"
            "39: Pop\n"
            "40: Ret\n");
  EXPECT_EQ(MainCode("b := not b; i := i * 2 + n;"),
            "0: BoolNot G2\n"
            "6: Calc Mul, G0, 2\n"
            "22: Calc Add, G0, G1\n"
            "34: Ret\n");
}

TEST(CodeGeneration, ShortCircuitJumpsOverTheRightOperand) {
  ScriptHarness harness("var a, b: Boolean; begin a := a and b; end.", {.short_circuit = true});
  ASSERT_TRUE(harness.Compile());
  EXPECT_EQ(harness.Code(0),
            "0: CondNotGoto ->22, G0\n"
            "10: Calc And, G0, G1\n"
            "22: Ret\n");
}

TEST(CodeGeneration, ProcedureBodiesPushTheirLocals) {
  ScriptHarness harness(
      "function G(x: Integer): String; var a: Byte; t: String; begin t := IntToStr(x + a); Result := t; end;\n"
      "begin G(1); end.");
  ASSERT_TRUE(harness.Compile());
  EXPECT_EQ(harness.Code(1),
            "0: PushType T0\n"
            "5: PushType T10\n"
            "10: PushType T20\n"
            // The Integer sum is computed at its own width, then widened into the argument.
            "15: PushType T16\n"
            "20: Assign L3, P1\n"
            "31: Calc Add, L3, L0\n"
            "43: Assign L2, L3\n"
            "54: Pop\n"
            "55: PushVar L1\n"
            "61: Call #2\n"
            "66: Pop\n"
            "67: Pop\n"
            "68: Assign P0, L1\n"
            "79: Ret\n");
}

}  // namespace
}  // namespace velmora::engine::testing
