/*
 * Checks how the compiler declares procedure headings. Each case starts a compilation over a text
 * of headings and lets the Declare helper call DeclareProcedure once per heading. It then runs the
 * forward check and compares the first error, formatted as row, column and short text. The
 * external cases first install an OnExternalProc hook, so 'external' headings are read by
 * ReadDllExternal. The last case looks at the import text stored on the resulting external
 * procedure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/compiler/compiler.h"

namespace velmora::engine::compiler {
namespace {

// Declares every procedure of a text of headings (bodies are left to the code generator:
// each heading that expects one is followed by nothing else) and returns the first
// error as "row:col text", or "" when all were accepted.
std::string Declare(TPSPascalCompiler& compiler, const std::string& text) {
  // The lexer is read only after BeginCompilation accepted the text. A refusal gets its own result
  // string, so it cannot be mistaken for a declaration error.
  if (!compiler.BeginCompilation(text)) return "begin failed";
  TPSPascalParser& lexer = compiler.Lexer();
  // The loop stops at the first token that opens neither a procedure nor a function, so any other
  // text after the headings ends it without an error.
  while (lexer.TokenKind() == KwProcedure || lexer.TokenKind() == KwFunction) {
    TPSInternalProcedure* body = nullptr;
    // The first argument is false in every call, and the body pointer filled in here is never
    // looked at.
    const CompileStatus status = compiler.DeclareProcedure(false, body);
    if (!status) {
      const auto& message = compiler.MakeError(status);
      return std::to_string(message.Row) + ":" + std::to_string(message.Col) + " " + message.ShortText();
    }
  }
  // A forward heading left without a body is only found after all headings are read. Its error is
  // taken as the last message the compiler recorded, such as 2:3 for A in the 'Unsatisfied Forward
  // A' case.
  if (!compiler.CheckForwards()) {
    const auto& message = compiler.MessageAt(compiler.MessageCount() - 1);
    return std::to_string(message.Row) + ":" + std::to_string(message.Col) + " " + message.ShortText();
  }
  return "";
}

TEST(DeclarationsTest, ProcedureDeclarationsAndTheirErrors) {
  struct Case {
    std::string text;
    std::string result;
  };
  // Columns come from the token where the error is seen. In 'procedure A' the missing semicolon is
  // reported at column 12, one past the eleven characters of the text, while a duplicate name is
  // placed at its own column, such as 11.
  const std::vector<Case> cases = {
      {"procedure A; forward; procedure A;", ""},
      {"function F(x: Integer): Byte; forward;\nfunction F(y: Integer): Byte;", ""},
      {"procedure A(x: Integer); forward; procedure A(x: Byte);", "1:45 Forward Parameter Mismatch"},
      {"procedure A(var x: Integer); forward; procedure A(x: Integer);", "1:49 Forward Parameter Mismatch"},
      {"procedure A; forward; procedure A; forward;", "1:36 'BEGIN' expected"},
      {"procedure A;\nprocedure a;", "2:11 Duplicate identifier 'a'"},
      {"procedure Byte;", "1:11 Duplicate identifier 'Byte'"},
      {"procedure varNull;", "1:11 Duplicate identifier 'varNull'"},
      {"procedure IntToStr;", ""},  // hides the host function nobody used yet
      {"procedure A", "1:12 Semicolon (';') expected"},
      {"procedure A; external 'x';", "1:14 Semicolon (';') expected"},  // no hook
      {"procedure\n  A; forward;", "2:3 Unsatisfied Forward A"},
      {"procedure A; export;", ""},
  };
  for (const Case& c : cases) {
    // A fresh compiler per case keeps the names declared by one case from clashing with the next.
    TPSPascalCompiler compiler;
    EXPECT_EQ(Declare(compiler, c.text), c.result) << c.text;
  }
}

TEST(DeclarationsTest, UsedHostFunctionsCannotBeRedeclared) {
  TPSPascalCompiler compiler;
  ASSERT_TRUE(compiler.BeginCompilation("procedure IntToStr;"));
  // The only difference from the accepted 'procedure IntToStr;' case is this FindProc lookup
  // before the heading is declared, and it turns the declaration into a duplicate.
  ASSERT_GE(compiler.FindProc("IntToStr"), 0);
  TPSInternalProcedure* body = nullptr;
  EXPECT_EQ(compiler.DeclareProcedure(false, body).Text(), "Duplicate identifier 'IntToStr'");
}

TEST(DeclarationsTest, ExternalDeclarationsGoThroughTheHook) {
  struct Case {
    std::string text;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"function Beep(var a: Integer): Byte; external 'beep@libc.so.6 cdecl';", ""},
      {"procedure B; external 'nosep';", "1:30 Invalid External"},
      {"procedure B; external 'f@x stdcall2';", "1:37 Invalid Calling Convention"},
      {"procedure B; external 1;", "1:23 String Expected"},
      {"procedure B; external 'b@x'", "1:28 Semicolon (';') expected"},
  };
  for (const Case& c : cases) {
    TPSPascalCompiler compiler;
    // Every external heading is handed to this hook. Here it forwards to ReadDllExternal, whose
    // refusals become the expected error texts.
    compiler.OnExternalProc = [](TPSPascalCompiler&, const TPSParametersDecl& decl, std::string_view name,
                                 std::string_view text) { return ReadDllExternal(name, decl, text); };
    EXPECT_EQ(Declare(compiler, c.text), c.result) << c.text;
  }
  TPSPascalCompiler compiler;
  compiler.OnExternalProc = [](TPSPascalCompiler&, const TPSParametersDecl&, std::string_view, std::string_view) {
    return ExternalProcResult{};  // a hook that answers nothing gives an empty error
  };
  // The empty result carries no message text, so the error is only its place followed by a blank.
  EXPECT_EQ(Declare(compiler, "procedure B; external 'b@x';"), "1:28 ");

  TPSPascalCompiler dll;
  dll.OnExternalProc = [](TPSPascalCompiler&, const TPSParametersDecl& decl, std::string_view name,
                          std::string_view text) { return ReadDllExternal(name, decl, text); };
  ASSERT_EQ(Declare(dll, "function Beep(var a: Integer): Byte; external 'beep@libc.so.6 cdecl';"), "");
  // The lookup uses the upper-case spelling. The declared Beep is expected at index 1 of
  // Procedures(), which the cast below relies on.
  const int number = dll.FindProc("BEEP");
  ASSERT_EQ(number, 1);
  const auto& external = static_cast<const TPSExternalProcedure&>(*dll.Procedures()[1]);
  // The expected text contains NUL bytes, so its length of 24 is passed explicitly; built from the
  // literal alone, the string would end at the first NUL.
  EXPECT_EQ(external.RegProc->ImportText, std::string("dll:libc.so.6\0beep\0\2\0\0\1\1", 24));
}

}  // namespace
}  // namespace velmora::engine::compiler
