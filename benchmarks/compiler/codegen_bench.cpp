// Compile speed of a whole program: the generated 50,000-line script of the shared
// compile benchmark (many functions with locals, loops, if, case and string work, then a
// main block calling each once), compiled end to end into a container. Reports lines per
// second; the container's size is the checkable result.
#include <benchmark/benchmark.h>

#include <string>

#include "benchmarks/compiler/compile_program.h"
#include "engine/compiler/compiler.h"

namespace velmora::engine::compiler {
namespace {

void BM_CompileProgram(benchmark::State& state) {
  const bench::Program& program = bench::CompileProgram();
  TPSPascalCompiler compiler;
  bench::DeclareProgramHost(compiler);
  std::size_t size = 0;
  for (auto _ : state) {
    if (!compiler.Compile(program.text)) {
      state.SkipWithError("the program did not compile");
      break;
    }
    size = compiler.Output.size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(program.lines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["container_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CompileProgram)->Unit(benchmark::kMillisecond);

// Statements made of operands only: short variables and numbers, which fit the operand
// buffer, and text and set constants long enough to leave it.
std::string OperandProgram(int statements) {
  std::string text = "type TLetters = set of Char;\nvar s: String; n: Integer; l: TLetters; a: array[0..9] of Integer;\nbegin\n";
  for (int i = 0; i < statements; ++i) {
    const std::string k = std::to_string(i % 10);
    text += "  n := " + k + "; a[n] := n; s := 'a text constant of some length, number " + k + "';\n";
    text += "  l := ['a'..'z', '0'..'" + k + "']; if s = 'another long text constant to compare' then n := a[" + k + "];\n";
  }
  text += "end.\n";
  return text;
}

// Compiles `text` each round; `statements` is how many statements it holds.
void CompileStatements(benchmark::State& state, const std::string& text, double statements) {
  TPSPascalCompiler compiler;
  bench::DeclareProgramHost(compiler);
  for (auto _ : state) {
    if (!compiler.Compile(text)) {
      state.SkipWithError("the program did not compile");
      break;
    }
    benchmark::DoNotOptimize(compiler.Output.size());
  }
  state.counters["statements/s"] = benchmark::Counter(statements, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CompileOperands(benchmark::State& state) { CompileStatements(state, OperandProgram(5000), 5000.0 * 7); }
BENCHMARK(BM_CompileOperands)->Unit(benchmark::kMillisecond);

// Expressions of many operators: each statement's tree holds a few dozen nodes, made and
// freed before the next statement.
std::string ExpressionProgram(int statements) {
  std::string text = "var a, b, c, d: Integer; x: Double; f: Boolean;\nbegin\n";
  for (int i = 0; i < statements; ++i) {
    const std::string k = std::to_string(i % 97 + 1);
    text += "  a := (b + " + k + ") * (c - d) div (a mod 7 + 1) + b * c - d shl 2 xor " + k + ";\n";
    text += "  f := (a > b) and (c <= d + " + k + ") or not (a = b - c);\n";
    text += "  x := x * 0.5 + a / (b + 1.25) - c;\n";
  }
  text += "end.\n";
  return text;
}

void BM_CompileExpressions(benchmark::State& state) {
  CompileStatements(state, ExpressionProgram(5000), 5000.0 * 3);
}
BENCHMARK(BM_CompileExpressions)->Unit(benchmark::kMillisecond);

// Procedures whose statements are mostly names: parameters, locals and a global looked up,
// calls with by-reference arguments held for the call, names of many lengths scanned.
std::string NameProgram(int procedures) {
  static constexpr const char* kRest = R"((alpha, beta: Integer; var gamma: Integer): Integer;
var first, second, third, fourth: Integer; label_text: String;
begin
  first := alpha; second := beta; third := gamma; fourth := g;
  Touch(first, second); Touch(third, fourth); Touch(gamma, alpha);
  label_text := IntToStr(first + second + third + fourth);
  gamma := Length(label_text) + beta;
  Result := first - second + third - fourth;
end;
)";
  std::string text = "var g: Integer;\nprocedure Touch(var v: Integer; w: Integer);\nbegin\n  v := v + w;\nend;\n";
  for (int i = 0; i < procedures; ++i) text += "function P" + std::to_string(i) + kRest;
  return text + "begin\nend.\n";
}

void BM_CompileNames(benchmark::State& state) { CompileStatements(state, NameProgram(2000), 2000.0 * 11); }
BENCHMARK(BM_CompileNames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::engine::compiler
