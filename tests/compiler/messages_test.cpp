/*
 * Checks how compiler messages become text and how the compiler creates them. ShortText picks a
 * template by kind and code and puts Param where the template has a slot. It falls back to an
 * unknown text for codes outside its table. FullText adds the kind in brackets, the module name
 * and row:col. The compiler places new messages at the lexer's current token and records a lexical
 * error only once. BeginCompilation clears earlier messages and stops when an OnUses hook fails.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/compiler/messages.h"

namespace velmora::engine::compiler {
namespace {

TEST(MessagesTest, ShortTextsFillParamWhereTheTextAsksForIt) {
  struct Case {
    std::uint8_t code;
    std::string param;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, "X", "Unknown identifier 'X'"},
      {7, "ignored", "Semicolon (';') expected"},
      {10, "a", "Duplicate identifier 'a'"},
      {12, "TFoo", "Unknown type 'TFoo'"},
      {15, "00015", "Internal error (00015)"},
      {20, "", "opening parenthesis ('(')expected"},
      {29, "L1", "Label 'L1' not set"},
      {36, "free text", "free text"},
      {39, "Proc", "Unsatisfied Forward Proc"},
      {41, "", "Invalid number of parameters"},
      {42, "", "Unknown error"},
      {255, "", "Unknown error"},
  };
  for (const Case& c : cases) {
    TPSPascalCompilerError error(c.code);
    error.Param = c.param;
    // The code is streamed as int so a failure names the number rather than printing the uint8_t
    // as a character.
    EXPECT_EQ(error.ShortText(), c.text) << int(c.code);
  }
  TPSPascalCompilerHint hint(0);
  hint.Param = "X";
  EXPECT_EQ(hint.ShortText(), "Variable 'X' never used");
  EXPECT_EQ(TPSPascalCompilerHint(3).ShortText(), "Unknown hint");
  TPSPascalCompilerWarning warning(1);
  warning.Param = "\"True and\"";
  EXPECT_EQ(warning.ShortText(), "\"True and\" is not needed");
  EXPECT_EQ(TPSPascalCompilerWarning(2).ShortText(), "Abstract Class Construction");
  EXPECT_EQ(TPSPascalCompilerWarning(4).ShortText(), "Unknown warning");
}

TEST(MessagesTest, FullTextCarriesKindModuleAndPosition) {
  TPSPascalCompilerError error(0);
  error.Param = "X";
  error.Row = 12;
  error.Col = 5;
  EXPECT_EQ(error.FullText(), "[Error] (12:5): Unknown identifier 'X'");
  error.ModuleName = "inc.Velpart";
  EXPECT_EQ(error.FullText(), "[Error] inc.Velpart(12:5): Unknown identifier 'X'");
  TPSPascalCompilerHint hint(0);
  hint.Param = "X";
  hint.Row = 3;
  hint.Col = 7;
  EXPECT_EQ(hint.FullText(), "[Hint] (3:7): Variable 'X' never used");
}

TEST(MessagesTest, CompilerMakesMessagesAtTheCurrentTokenAndMapsLexErrors) {
  TPSPascalCompiler compiler;
  // Here x follows "begin\n" (6 bytes) and two spaces, so it is at byte offset 8, row 2, column 3;
  // the string opened at column 8 is never closed.
  ASSERT_TRUE(compiler.BeginCompilation("begin\n  x := 'open"));
  TPSPascalParser& lexer = compiler.Lexer();
  lexer.NextToken();
  EXPECT_EQ(lexer.TokenText(), "X");
  auto& error = compiler.MakeError({}, ErrorCode::ErrUnknownIdentifier, "x");
  EXPECT_EQ(error.Row, 2u);
  EXPECT_EQ(error.Col, 3u);
  EXPECT_EQ(error.Position, 8u);
  lexer.NextToken();
  lexer.NextToken();  // the unclosed string
  lexer.NextToken();  // scanning again fails again, but only the first counts
  EXPECT_TRUE(compiler.HadLexicalError());
  // There are two messages: the unknown identifier made above and a single String error, even
  // though the bad string was scanned twice.
  ASSERT_EQ(compiler.MessageCount(), 2u);
  EXPECT_EQ(compiler.MessageAt(1).ShortText(), "String error");
  EXPECT_EQ(compiler.MessageAt(1).Col, 8u);

  ASSERT_TRUE(compiler.BeginCompilation("#1x"));
  ASSERT_EQ(compiler.MessageCount(), 1u);  // the earlier compilation's messages are gone
  EXPECT_EQ(compiler.MessageAt(0).ShortText(), "Char error");
}

TEST(MessagesTest, UsesHookFailuresEndTheStart) {
  TPSPascalCompiler compiler;
  compiler.OnUses = [](TPSPascalCompiler&, const std::string& unit) {
    EXPECT_EQ(unit, "SYSTEM");
    return false;
  };
  // A hook that returns false fails the start without adding any message; the unit it is asked for
  // is SYSTEM.
  EXPECT_FALSE(compiler.BeginCompilation("begin end."));
  EXPECT_EQ(compiler.MessageCount(), 0u);
  compiler.OnUses = [](TPSPascalCompiler& c, const std::string&) {
    c.AddHostFunction("function Broken(: Integer;");
    return true;
  };
  // This hook returns true, but the host function it registers does not parse, so that
  // registration error is the one message and the start still fails.
  EXPECT_FALSE(compiler.BeginCompilation("begin end."));
  ASSERT_EQ(compiler.MessageCount(), 1u);
  EXPECT_EQ(compiler.MessageAt(0).ShortText(), "Unable to register function function Broken(: Integer;");
}

}  // namespace
}  // namespace velmora::engine::compiler
