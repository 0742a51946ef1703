// Lexer and preprocessor throughput over a generated 50,000-line script. Each run prints
// the token count (or output length) as a checkable result.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/compiler/lexer.h"
#include "engine/compiler/preprocessor.h"

namespace velmora::engine::compiler {
namespace {

// A script of typical shape: declarations, loops, strings, comments, directives.
const std::string& Script() {
  // Built once, on the first call, by the lambda; later calls and both benchmarks share the same
  // text.
  static const std::string script = [] {
    std::string text = "program Bench;\r\n{$DEFINE FAST}\r\nvar Total: Integer; Name: String;\r\n";
    int line = 3;
    // The counter starts at 3 for the header lines and adds 9 per function, so functions are added
    // while it is below 50000: 3 + 9 × 5555 = 49998 still passes, giving 5556 functions and a
    // count of 50007.
    for (int i = 0; line < 50000; ++i) {
      const std::string n = std::to_string(i);
      text += "function Work" + n + "(const A, B: Integer; var S: String): Integer;\r\n";
      text += "var I: Integer; X: Extended; // locals\r\n";
      text += "begin\r\n";
      text += "  {$IFDEF FAST} Result := 0; {$ELSE} Result := -1; {$ENDIF}\r\n";
      text += "  for I := 1 to A + B do\r\n";
      // A doubled quote inside a string, character codes, a hex number and a shift, so the lexer
      // takes its string, number and operator paths on every function.
      text += "    if (I mod 3 = 0) and (S <> 'it''s ' + #13#10) then Result := Result + $FF shl 2\r\n";
      text += "    else X := 1.5e+3 * I / 7.25; { brace comment } (* round comment *)\r\n";
      text += "  S := Copy(S, 1, 10) + IntToStr(Result);\r\n";
      text += "end;\r\n";
      line += 9;
    }
    text += "begin\r\n  Total := 0;\r\nend.\r\n";
    return text;
  }();
  return script;
}

void BM_Lex(benchmark::State& state) {
  const std::string& script = Script();
  TPSPascalParser lexer;
  std::size_t tokens = 0;
  for (auto _ : state) {
    // Reset each round, so the reported count is that of one pass.
    tokens = 0;
    // One parser is reused: SetSource restarts it on the script, and the current token is counted
    // before each advance, until end of text.
    lexer.SetSource(script);
    while (lexer.TokenKind() != TokEndOfText) {
      ++tokens;
      lexer.NextToken();
    }
    benchmark::DoNotOptimize(tokens);
  }
  // Script bytes times rounds, so the report is a byte rate comparable with the preprocessor's.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

void BM_Preprocess(benchmark::State& state) {
  const std::string& script = Script();
  std::size_t length = 0;
  for (auto _ : state) {
    // A fresh preprocessor per round, so its construction and Reset are timed along with the pass.
    TPSPreProcessor pre;
    pre.Reset();
    pre.MainFileName = "bench.Velmora";
    pre.MainText = script;
    length = pre.Preprocess("bench.Velmora").size();
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
  // The length of the last round's output, as the checkable result.
  state.counters["output_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_Preprocess)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::engine::compiler
