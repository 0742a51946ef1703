// Built-in routines through real calls: texts, conversions, math, arrays, sets, errors.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/executor/exec.h"
#include "tests/executor/test_program.h"

namespace velmora::engine {
namespace {

using O = Opcode;
using testing::TestProgram;
using Push = std::function<void(TestProgram&)>;

// S, like the other push helpers, returns a closure rather than emitting code at once, so a test
// row can list its arguments before any TestProgram exists; applying the closure emits one OpPush
// of an ansi constant into main.
Push S(std::string text) {
  return [text](TestProgram& p) { p.main.Op(O::OpPush).ConstStr(p.t.ansi, text); };
}
Push W(std::u16string text) {
  return [text](TestProgram& p) { p.main.Op(O::OpPush).ConstWide(p.t.unicode, text); };
}
Push I(std::int32_t v) {
  return [v](TestProgram& p) { p.main.Op(O::OpPush).ConstOf<std::int32_t>(p.t.s32, v); };
}
Push C(char c) {
  return [c](TestProgram& p) { p.main.Op(O::OpPush).ConstOf<char>(p.t.chr, c); };
}
Push D(double v) {
  return [v](TestProgram& p) { p.main.Op(O::OpPush).ConstOf<double>(p.t.dbl, v); };
}
// Ref pushes the global variable itself with OpPushVar instead of a constant copy, so a routine
// taking a var parameter writes its change back into that global.
Push Ref(std::uint32_t global) {
  return [global](TestProgram& p) { p.main.Op(O::OpPushVar).Var(global); };
}

// Calls a built-in: parameters pushed last first, then a reference to the result.
void Call(TestProgram& p, std::string_view name, std::optional<std::uint32_t> result,
          const std::vector<Push>& args) {
  // The host routine is resolved before any push, and its word becomes the OpCall operand.
  const auto proc = p.Host(name);
  // Walking args in reverse pushes the last parameter first, so the first parameter in the row
  // ends nearest the top, just under the result reference.
  for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(p);
  if (result) p.main.Op(O::OpPushVar).Var(*result);
  p.main.Op(O::OpCall).Word(proc);
  // The caller cleans the stack: one OpPop per pushed item, so COPY with three arguments and a
  // result emits four pops, and a procedure with no result emits one per argument.
  for (std::size_t k = 0; k < args.size() + (result ? 1 : 0); ++k) p.main.Op(O::OpPop);
}

struct FunctionCase {
  const char* name;
  const char* routine;
  // Holds a byte offset rather than a type, because the row is built before a TestProgram and its
  // StandardTypes exist; TypeAt turns it into the type at run time.
  std::uint32_t StandardTypesResult;  // offset of the result type in StandardTypes
  std::vector<Push> args;
  std::string expected;  // the result read as text
};

// Reads StandardTypes as a flat array of uint32 type ids, so it holds only while every field is a
// uint32; a byte offset of 8 selects element 2.
std::uint32_t TypeAt(const testing::StandardTypes& t, std::uint32_t offset) {
  return reinterpret_cast<const std::uint32_t*>(&t)[offset / sizeof(std::uint32_t)];
}
// Turns a StandardTypes field name into the byte offset that TypeAt expects.
#define RESULT(field) static_cast<std::uint32_t>(offsetof(testing::StandardTypes, field))

class Functions : public ::testing::TestWithParam<FunctionCase> {};

// Declares one global of the row's result type, calls the routine into it, and compares the global
// read as text with the row's expected string.
TEST_P(Functions, Return) {
  const FunctionCase& c = GetParam();
  TestProgram p;
  const auto result = p.Global(TypeAt(p.t, c.StandardTypesResult));
  Call(p, c.routine, result, c.args);
  p.main.Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  EXPECT_EQ(testing::GlobalText(exec, result), c.expected);
}

// Rows pin exact edge behaviour: ROUND sends ties to the even neighbour (2.5 gives 2, 3.5 gives 4,
// -2.5 gives -2); COPY treats start 0 like 1 and gives an empty text past the end; STRTOINT gives
// -1 for bad or out-of-range text but accepts a leading space; HIGH and LOW of an empty text are 0
// and 1; UPPERCASE changes only ASCII letters of an ansi text, while ANSIUPPERCASE and the unicode
// form also change é.
INSTANTIATE_TEST_SUITE_P(
    Routines, Functions,
    ::testing::Values(
        FunctionCase{"PadLPads", "PADL", RESULT(ansi), {S("abc"), I(5)}, "  abc"},
        FunctionCase{"PadLKeepsLonger", "PADL", RESULT(ansi), {S("abc"), I(2)}, "abc"},
        FunctionCase{"PadR", "PADR", RESULT(ansi), {S("ab"), I(4)}, "ab  "},
        FunctionCase{"PadZ", "PADZ", RESULT(ansi), {S("7"), I(3)}, "007"},
        FunctionCase{"StrToIntOfBadText", "STRTOINT", RESULT(s32), {S("12a")}, "-1"},
        FunctionCase{"StrToIntOutOfRange", "STRTOINT", RESULT(s32), {S("3000000000")}, "-1"},
        FunctionCase{"StrToIntSpaces", "STRTOINT", RESULT(s32), {S(" 42")}, "42"},
        FunctionCase{"StrToIntDef", "STRTOINTDEF", RESULT(s32), {S("12a"), I(5)}, "5"},
        FunctionCase{"StrToInt64Def", "STRTOINT64DEF", RESULT(s64), {S("-9000000000"), I(5)}, "-9000000000"},
        FunctionCase{"IntToStr", "INTTOSTR", RESULT(ansi), {I(-5)}, "-5"},
        FunctionCase{"FloatToStr", "FLOATTOSTR", RESULT(ansi), {D(3.5)}, "3.500000000000"},
        FunctionCase{"RoundTieDown", "ROUND", RESULT(s32), {D(2.5)}, "2"},
        FunctionCase{"RoundTieUp", "ROUND", RESULT(s32), {D(3.5)}, "4"},
        FunctionCase{"RoundNegativeTie", "ROUND", RESULT(s32), {D(-2.5)}, "-2"},
        FunctionCase{"Trunc", "TRUNC", RESULT(s32), {D(-2.7)}, "-2"},
        FunctionCase{"Int", "INT", RESULT(dbl), {D(-2.7)}, "-2"},
        FunctionCase{"Abs", "ABS", RESULT(dbl), {D(-1.25)}, "1.25"},
        FunctionCase{"Sqrt", "SQRT", RESULT(dbl), {D(6.25)}, "2.5"},
        FunctionCase{"HighOfEmptyText", "HIGH", RESULT(s32), {S("")}, "0"},
        FunctionCase{"LowOfEmptyText", "LOW", RESULT(s32), {S("")}, "1"},
        FunctionCase{"HighOfText", "HIGH", RESULT(s32), {S("abcd")}, "4"},
        FunctionCase{"HighOfInteger", "HIGH", RESULT(s64), {I(0)}, "2147483647"},
        FunctionCase{"LowOfInteger", "LOW", RESULT(s64), {I(0)}, "-2147483648"},
        FunctionCase{"CopyMiddle", "COPY", RESULT(ansi), {S("hello"), I(2), I(3)}, "ell"},
        FunctionCase{"CopyFromZero", "COPY", RESULT(ansi), {S("hello"), I(0), I(2)}, "he"},
        FunctionCase{"CopyPastEnd", "COPY", RESULT(ansi), {S("hi"), I(5), I(1)}, ""},
        FunctionCase{"CopyOfWideText", "COPY", RESULT(unicode), {W(u"\u00e9t\u00e9"), I(2), I(2)}, "t\xC3\xA9"},
        FunctionCase{"Pos", "POS", RESULT(s32), {S("lo"), S("hello")}, "4"},
        FunctionCase{"PosOfEmpty", "POS", RESULT(s32), {S(""), S("x")}, "0"},
        FunctionCase{"PosInWideText", "POS", RESULT(s32), {S("\xC3\xA9"), W(u"t\u00e9")}, "2"},
        FunctionCase{"UpperCaseAsciiOnly", "UPPERCASE", RESULT(ansi), {S("ab\xC3\xA9")}, "AB\xC3\xA9"},
        FunctionCase{"LowerCase", "LOWERCASE", RESULT(ansi), {S("AbC")}, "abc"},
        FunctionCase{"AnsiUpperCase", "ANSIUPPERCASE", RESULT(ansi), {S("ab\xC3\xA9")}, "AB\xC3\x89"},
        FunctionCase{"WideUpperCase", "UPPERCASE", RESULT(unicode), {W(u"\u00e9a")}, "\xC3\x89" "A"},
        FunctionCase{"Trim", "TRIM", RESULT(ansi), {S(" \t a b \n")}, "a b"},
        FunctionCase{"Replicate", "REPLICATE", RESULT(ansi), {C('x'), I(3)}, "xxx"},
        FunctionCase{"StringOfCharNegative", "STRINGOFCHAR", RESULT(ansi), {C('x'), I(-1)}, ""},
        FunctionCase{"LengthOfText", "LENGTH", RESULT(s32), {S("abc")}, "3"},
        FunctionCase{"LengthOfWideText", "LENGTH", RESULT(s32), {W(u"\u00e9\u00e9")}, "2"},
        FunctionCase{"LengthOfChar", "LENGTH", RESULT(s32), {C('x')}, "1"},
        FunctionCase{"AssignedEmptyText", "!ASSIGNED", RESULT(boolean), {S("")}, "0"},
        FunctionCase{"AssignedText", "!ASSIGNED", RESULT(boolean), {S("a")}, "1"},
        FunctionCase{"SizeOfDouble", "SIZEOF", RESULT(s32), {D(1)}, "8"},
        FunctionCase{"SizeOfText", "SIZEOF", RESULT(s32), {S("abc")}, "4"},
        FunctionCase{"ExceptionToString", "EXCEPTIONTOSTRING", RESULT(ansi), {I(erCannotImport), S("X")}, "Cannot Import X"},
        FunctionCase{"ExceptionTypeWithoutError", "EXCEPTIONTYPE", RESULT(s32), {}, "0"}),
    [](const ::testing::TestParamInfo<FunctionCase>& info) { return std::string(info.param.name); });

// Each row names the error code and the exact error text the failing call must leave behind.
struct FailureCase {
  const char* name;
  const char* routine;
  std::vector<Push> args;
  // Compared against LastError, so the expected error constants must fit in a byte.
  std::uint8_t error;
  std::string text;
};

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, Raise) {
  const FailureCase& c = GetParam();
  TestProgram p;
  // Every failure call writes into a variant result, and the ansi global gives the rows a string
  // variable holding "abc".
  const auto text = p.Global(p.t.ansi);
  const auto result = p.Global(p.t.variant);
  p.main.Op(O::OpAssign).Var(text).ConstStr(p.t.ansi, "abc");
  std::vector<Push> args = c.args;
  for (auto& a : args) {
    // A default-constructed Push is an empty std::function, which lets a row mark a slot for this
    // variable without a live TestProgram.
    if (!a) a = Ref(text);  // an empty slot stands for the text variable
  }
  Call(p, c.routine, result, args);
  p.main.Op(O::OpRet);
  TPSExec exec;
  // Loading is asserted on its own, so a broken container stops the test instead of passing as the
  // expected Run failure.
  ASSERT_TRUE(exec.LoadContainer(p.Build())) << exec.LastErrorText();
  EXPECT_FALSE(exec.Run());
  EXPECT_EQ(exec.LastError(), c.error) << exec.LastErrorText();
  EXPECT_EQ(exec.LastErrorText(), c.text);
}

// STRGET indexes from 1, so on "abc" only 1 to 3 are valid and both 0 and 4 fail; HIGH of a double
// fails as an uncallable proc, while LENGTH of an integer fails as a type mismatch.
INSTANTIATE_TEST_SUITE_P(
    Routines, Failures,
    ::testing::Values(
        FailureCase{"StrGetIndexZero", "STRGET", {Push(), I(0)}, erCustomError, "Out of string range"},
        FailureCase{"StrGetPastEnd", "STRGET", {Push(), I(4)}, erCustomError, "Out of string range"},
        FailureCase{"StrToInt64BadText", "STRTOINT64", {S("12a")}, erException, "Exception: '12a' is not a valid integer value"},
        FailureCase{"StrToFloatBadText", "STRTOFLOAT", {S("x1")}, erException, "Exception: Invalid float"},
        FailureCase{"SqrtOfNegative", "SQRT", {D(-1)}, ErMathError, "Math error"},
        FailureCase{"LengthOfInteger", "LENGTH", {I(1)}, ErTypeMismatch, "Type Mismatch"},
        FailureCase{"HighOfDouble", "HIGH", {D(1)}, erCouldNotCallProc, "Could not call proc"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// One program chains several procedures on the same globals, so each later call sees the earlier
// change; the trailing comments trace the value after each step.
TEST(Procedures, ChangeTheirVariables) {
  TestProgram p;
  const auto s = p.Global(p.t.ansi), w = p.Global(p.t.unicode), set = p.Global(p.t.set16);
  const auto arr = p.Global(p.t.dynS32), n = p.Global(p.t.s64), len = p.Global(p.t.s32);
  const auto high = p.Global(p.t.s32), ch = p.Global(p.t.chr);
  p.main.Op(O::OpAssign).Var(s).ConstStr(p.t.ansi, "hello");
  p.main.Op(O::OpAssign).Var(w).ConstWide(p.t.unicode, u"abc");
  Call(p, "DELETE", std::nullopt, {Ref(s), I(2), I(2)});               // "hlo"
  Call(p, "INSERT", std::nullopt, {S("XY"), Ref(s), I(2)});            // "hXYlo"
  Call(p, "STRSET", std::nullopt, {C('!'), I(1), Ref(s)});             // "!XYlo"
  Call(p, "STRGET", ch, {Ref(s), I(2)});                               // 'X'
  Call(p, "DELETE", std::nullopt, {Ref(w), I(1), I(1)});               // "bc"
  // INCLUDE is emitted by hand: the element is pushed before the set reference, so the set sits on
  // top, and both are popped after the call.
  p.main.Op(O::OpPush).ConstOf<std::uint8_t>(p.t.u8, 9);
  p.main.Op(O::OpPushVar).Var(set);
  p.main.Op(O::OpCall).Word(p.Host("INCLUDE")).Op(O::OpPop).Op(O::OpPop);
  // SETLENGTH to 3 makes HIGH report the last index, 2, while GETARRAYLENGTH reports the count, 3.
  Call(p, "SETLENGTH", std::nullopt, {Ref(arr), I(3)});
  Call(p, "HIGH", high, {Ref(arr)});
  Call(p, "GETARRAYLENGTH", len, {Ref(arr)});
  // Starting at 0xFFFFFFFF checks that INC works on the full 64-bit value, carrying into bit 32 to
  // give 0x100000000 rather than wrapping at 32 bits.
  p.main.Op(O::OpAssign).Var(n).ConstOf<std::int64_t>(p.t.s64, 0xFFFFFFFFLL);
  Call(p, "INC", std::nullopt, {Ref(n)});
  p.main.Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  EXPECT_EQ(testing::GlobalText(exec, s), "!XYlo");
  EXPECT_EQ(testing::GlobalText(exec, w), "bc");
  EXPECT_EQ(testing::GlobalText(exec, ch), "X");
  // Set bits are packed eight per byte: element 9 lands in byte 9 / 8 = 1 at bit 9 % 8 = 1.
  const std::uint8_t* bits = exec.GlobalVarCell(set)->data;
  EXPECT_EQ(bits[0], 0);
  EXPECT_EQ(bits[1], 0b10);  // element 9: bit 1 of the second byte
  EXPECT_EQ(testing::GlobalInt(exec, high), 2);
  EXPECT_EQ(testing::GlobalInt(exec, len), 3);
  EXPECT_EQ(testing::GlobalInt(exec, n), 0x100000000LL);
}

// Traces n: INT32_MAX plus one wraps to INT32_MIN, the first DEC wraps back to INT32_MAX, the
// second leaves INT32_MAX - 1; the u8 255 wraps to 0.
TEST(Procedures, IncAndDecWrapInTheirType) {
  TestProgram p;
  const auto n = p.Global(p.t.s32), b = p.Global(p.t.u8), d = p.Global(p.t.dbl);
  p.main.Op(O::OpAssign).Var(n).ConstOf<std::int32_t>(p.t.s32, INT32_MAX);
  p.main.Op(O::OpAssign).Var(b).ConstOf<std::uint8_t>(p.t.u8, 255);
  Call(p, "INC", std::nullopt, {Ref(n)});  // wraps to the lowest Integer
  Call(p, "DEC", std::nullopt, {Ref(n)});
  Call(p, "DEC", std::nullopt, {Ref(n)});
  Call(p, "INC", std::nullopt, {Ref(b)});
  Call(p, "INC", std::nullopt, {Ref(d)});  // not an integer: the call fails
  p.main.Op(O::OpRet);
  TPSExec exec;
  // The run fails at the INC on the double, yet the integers checked below keep the values stored
  // before that failing call.
  EXPECT_FALSE(p.Run(exec));
  EXPECT_EQ(exec.LastError(), erCouldNotCallProc);
  EXPECT_EQ(testing::GlobalInt(exec, n), INT32_MAX - 1);
  EXPECT_EQ(testing::GlobalInt(exec, b), 0);
}

// Element 200 lies outside set16, so INCLUDE fails with erOutofRecordRange; OpRet follows the call
// directly because the run stops there.
TEST(Procedures, IncludeOutsideTheSetIsRefused) {
  TestProgram p;
  const auto set = p.Global(p.t.set16);
  p.main.Op(O::OpPush).ConstOf<std::uint8_t>(p.t.u8, 200);
  p.main.Op(O::OpPushVar).Var(set);
  p.main.Op(O::OpCall).Word(p.Host("INCLUDE")).Op(O::OpRet);
  TPSExec exec;
  EXPECT_FALSE(p.Run(exec));
  EXPECT_EQ(exec.LastError(), erOutofRecordRange);
}

// After b is assigned from a, the two may share one string; the test requires that STRSET on b
// leaves a reading "abc".
TEST(Procedures, StrSetCopiesASharedString) {
  TestProgram p;
  const auto a = p.Global(p.t.ansi), b = p.Global(p.t.ansi);
  p.main.Op(O::OpAssign).Var(a).ConstStr(p.t.ansi, "abc");
  p.main.Op(O::OpAssign).Var(b).Var(a);
  Call(p, "STRSET", std::nullopt, {C('z'), I(3), Ref(b)});
  p.main.Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  EXPECT_EQ(testing::GlobalText(exec, a), "abc");
  EXPECT_EQ(testing::GlobalText(exec, b), "abz");
}

}  // namespace
}  // namespace velmora::engine
