// No text makes the compiler crash or hang: random bytes, random token sequences, every
// prefix of a real program and single-token damage to it all end in a result, and every
// container the compiler accepts loads into the executor.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/executor/exec.h"

namespace velmora::engine::testing {
namespace {

using compiler::TPSPascalCompiler;

// Compiles a text; when it compiles, its container must load.
void CompileAndLoad(TPSPascalCompiler& compiler, const std::string& text) {
  // A failed compilation must leave at least one message, and it returns early because there is no
  // container to load.
  if (!compiler.Compile(text)) {
    EXPECT_GT(compiler.MessageCount(), 0u) << "a failed compilation says why: " << text;
    return;
  }
  TPSExec exec;
  // WRITELN gets a native that does nothing, so any container that calls WriteLn has something to
  // bind to.
  exec.RegisterHostProc("WRITELN", [](TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack&) { return true; });
  EXPECT_TRUE(exec.LoadContainer(compiler.Output)) << exec.LastErrorText() << " loading: " << text;
}

// One static compiler serves every test. Each call sets the handler and flags again before
// returning it.
TPSPascalCompiler& Compiler() {
  static TPSPascalCompiler compiler;
  // Every uses clause is answered by adding the WriteLn declaration, whatever unit name the text
  // gives.
  compiler.OnUses = [](TPSPascalCompiler& c, const std::string&) {
    c.AddHostFunction("procedure WriteLn(const s: String);");
    return true;
  };
  compiler.AllowNoEnd = true;
  compiler.AllowNoBegin = true;
  return compiler;
}

std::string SampleProgram() {
  // If the file cannot be read the text is empty, and the size assertion in the prefix test fails.
  std::ifstream file(std::string(VELMORA_SOURCE_DIR) + "/tests/scripts/expressions/calls.Velmora");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Robustness, RandomBytes) {
  // Fixed seeds make every generated text the same on each run, so a failing input can be
  // reproduced.
  std::mt19937 random(12345);
  for (int i = 0; i < 1500; ++i) {
    // Lengths range from 0 to 299, and any byte value can appear, including NUL.
    std::string text(random() % 300, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    CompileAndLoad(Compiler(), text);
  }
}

TEST(Robustness, RandomTokenSequences) {
  const std::vector<std::string> vocabulary = {
      "program", "P", ";", "var", "x", "y", ":", "Integer", "String", "begin", "end", ".", ":=", "1", "'a'", "(",
      ")", "[", "]", ",", "+", "-", "*", "div", "if", "then", "else", "while", "do", "for", "to", "downto",
      "repeat", "until", "case", "of", "..", "try", "except", "finally", "with", "record", "array", "set",
      "procedure", "function", "F", "Result", "not", "and", "or", "=", "<", "<>", "nil", "@", "goto", "label",
      "L", "break", "continue", "exit", "type", "T", "const", "C", "uses", "forward", "WriteLn", "#65", "1.5",
      "$FF", "{c}", "in", "is", "as", "shl", "^", "out", "unit", "interface", "implementation"};
  std::mt19937 random(54321);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 60);
    for (int t = 0; t < count; ++t) text += vocabulary[random() % vocabulary.size()] + " ";
    CompileAndLoad(Compiler(), text);
  }
}

TEST(Robustness, EveryPrefixOfAProgram) {
  const std::string program = SampleProgram();
  ASSERT_GT(program.size(), 500u);
  // Prefix lengths grow by 7 (0, 7, 14 and so on), so the full length is reached only if it is a
  // multiple of 7. The line after compiles the whole program and expects success.
  for (std::size_t length = 0; length <= program.size(); length += 7) CompileAndLoad(Compiler(), program.substr(0, length));
  EXPECT_TRUE(Compiler().Compile(program));
}

TEST(Robustness, OneDamagedPlaceInAProgram) {
  const std::string program = SampleProgram();
  std::mt19937 random(777);
  const std::string replacements[] = {"", ";", "end", "begin", "(", ")", "'", "{", "x", ":=", "[", "0"};
  for (int i = 0; i < 400; ++i) {
    std::string text = program;
    // Between 0 and 5 characters at a random place are replaced with one of the strings. A length
    // of 0 inserts, and the empty string deletes.
    const std::size_t at = random() % text.size();
    const std::size_t length = random() % 6;
    text.replace(at, length, replacements[random() % std::size(replacements)]);
    CompileAndLoad(Compiler(), text);
  }
}

}  // namespace
}  // namespace velmora::engine::testing
