// Constant folding computes what the executor computes: each operation of typed constants
// (folded at compile time) is printed beside the same operation of variables (run time).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler_codegen/harness.h"

namespace velmora::engine::testing {
namespace {

// One type's run: its values as script literals, the operators tried on every ordered pair, and
// whether results print through FloatToStr.
struct TypeCase {
  std::string type;
  std::vector<std::string> values;
  std::vector<std::string> ops;
  bool real;
};

// One script per type: for every pair of values and every operator, the folded and the
// computed result on one line each; the test compares them pairwise.
void ExpectFoldingMatchesExecution(const TypeCase& c) {
  // x and y are the run-time operands, assigned anew before each pair.
  std::string text = "var x, y: " + c.type + ";\nbegin\n";
  int lines = 0;
  for (const std::string& a : c.values) {
    for (const std::string& b : c.values) {
      for (const std::string& op : c.ops) {
        const bool divides = op == "div" || op == "mod" || op == "/";
        // Only the literal texts "0" and "0.0" count as zero divisors, and such pairs are left out
        // of both the folded and the computed form.
        if (divides && (b == "0" || b == "0.0")) continue;
        const bool compares = op == "<" || op == ">" || op == "=" || op == "<=" || op == ">=" || op == "<>";
        // Casting each literal to the type makes both operands typed constants, so the compiler
        // folds this expression, while the variable form below is left to the executor.
        const std::string folded = c.type + "(" + a + ") " + op + " " + c.type + "(" + b + ")";
        const std::string computed = "x " + op + " y";
        const auto show = [&](const std::string& e) {
          // A comparison prints as Ord of its Boolean, 0 or 1.
          if (compares) return "IntToStr(Ord(" + e + "))";
          return c.real && op != "div" && op != "mod" ? "FloatToStr(" + e + ")" : "IntToStr(" + e + ")";
        };
        text += "  x := " + c.type + "(" + a + "); y := " + c.type + "(" + b + ");\n";
        // Both lines carry the same folded text as a label, so a pair matches only when the two
        // results print alike.
        text += "  WriteLn('" + folded + " = ' + " + show(folded) + ");\n";
        text += "  WriteLn('" + folded + " = ' + " + show(computed) + ");\n";
        ++lines;
      }
    }
  }
  text += "end.";
  ScriptHarness harness(text);
  ASSERT_TRUE(harness.Compile()) << c.type << ": " << harness.Messages();
  ASSERT_TRUE(harness.component.Execute()) << c.type << ": " << harness.component.Exec().LastErrorText();
  // Two lines per case: for Byte, 5 values and 16 operators give 400 cases, less 10 div and mod by
  // "0", so 390 cases and 780 lines.
  ASSERT_EQ(harness.output.size(), static_cast<std::size_t>(2 * lines));
  for (std::size_t i = 0; i < harness.output.size(); i += 2) {
    EXPECT_EQ(harness.output[i], harness.output[i + 1]) << "folded first, computed second";
  }
}

const std::vector<std::string> kIntegerOps = {"+", "-", "*", "div", "mod", "shl", "shr", "and", "or", "xor",
                                              "<", ">", "=", "<=", ">=", "<>"};
const std::vector<std::string> kRealOps = {"+", "-", "*", "/", "<", ">", "=", "<>"};

// The largest and smallest values push sums, products and shifts past each type's range, so any
// difference in wrapping shows up as a mismatched pair.
TEST(ConstantFolding, IntegersWrapAndDivideLikeTheExecutor) {
  const std::vector<TypeCase> cases = {
      {"Byte", {"0", "1", "7", "200", "255"}, kIntegerOps, false},
      {"ShortInt", {"0", "-1", "7", "-128", "127"}, kIntegerOps, false},
      {"Word", {"0", "3", "1000", "65535"}, kIntegerOps, false},
      {"SmallInt", {"0", "-7", "300", "-32768", "32767"}, kIntegerOps, false},
      {"Integer", {"0", "-1", "7", "-7", "2147483647", "-2147483648"}, kIntegerOps, false},
      {"Cardinal", {"0", "2", "4000000000", "4294967295"}, kIntegerOps, false},
      {"Int64", {"0", "-3", "40", "3000000000", "-9000000000000"}, kIntegerOps, false},
  };
  for (const TypeCase& c : cases) ExpectFoldingMatchesExecution(c);
}

// No value here is "0", so all pairs run: for Single, 4 values and 8 operators give 128 cases.
TEST(ConstantFolding, RealsRoundToTheirPrecision) {
  const std::vector<TypeCase> cases = {
      {"Single", {"0.1", "-2.5", "3", "1e10"}, kRealOps, true},
      {"Double", {"0.1", "-2.5", "3", "1e150"}, kRealOps, true},
      {"Extended", {"0.1", "-2.5", "3", "1e2000"}, kRealOps, true},
  };
  for (const TypeCase& c : cases) ExpectFoldingMatchesExecution(c);
}

// Each label prints only when the constant form and the variable form agree, and the result is all
// six labels joined by "|".
TEST(ConstantFolding, TextsSetsAndCharacters) {
  EXPECT_EQ(RunScript("type TS = set of Byte;\n"
                      "var a, b: TS; s: String; c: Char;\n"
                      "begin\n"
                      "  a := [1, 2, 3]; b := [3, 4];\n"
                      "  if (a + b = [1..4]) and ([1, 2, 3] + [3, 4] = [1..4]) then WriteLn('union');\n"
                      "  if (a - b = [1, 2]) and ([1, 2, 3] - [3, 4] = [1, 2]) then WriteLn('difference');\n"
                      "  if (a * b = [3]) and ([1, 2, 3] * [3, 4] = [3]) then WriteLn('intersection');\n"
                      "  if ([3] <= a) and not ([1..3] >= [0..3]) then WriteLn('subsets');\n"
                      "  s := 'ab'; c := 'c';\n"
                      "  if (s + c = 'ab' + 'c') and ('b' > 'a') and (s < 'b') then WriteLn('texts');\n"
                      "  if (Chr(Ord('a') + 1) = 'b') and (Succ('a') = 'b') then WriteLn('characters');\n"
                      "end."),
            "union|difference|intersection|subsets|texts|characters");
}

TEST(ConstantFolding, ArithmeticErrorsAreCompileErrors) {
  // A folding error is reported at the operator's column: the "mod" at column 14 here and the "/"
  // at column 15 below.
  EXPECT_EQ(CompileMessages("const X = 10 mod (5 - 5); begin end."), "1:14 Divide by Zero");
  EXPECT_EQ(CompileMessages("const X = 1.0 / 0; begin end."), "1:15 Divide by Zero");
  // A product past the Double range; the same product of variables is a run-time error.
  EXPECT_EQ(CompileMessages("var d: Double; begin d := Double(1e300) * Double(1e300); end."), "1:41 Math Error");
  // The same overflow at run time makes Execute fail with the executor's text, which RunScript
  // reports after "error: ".
  EXPECT_EQ(RunScript("var d, e: Double; begin d := 1e300; e := d * d; end."), "error: Math error");
}

}  // namespace
}  // namespace velmora::engine::testing
