// The compile path a syntax check takes for the generated 50,000-line program, in steps:
// the preprocessor's pass (line maps included), the compiler's per-statement line
// lookups through those maps, and the script component's whole Compile (preprocess,
// compile, load, debug information kept for later, or left out as a check needs none).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchmarks/compiler/compile_program.h"
#include "engine/component/script_component.h"
#include "engine/compiler/preprocessor.h"

namespace velmora::engine {
namespace {

const compiler::bench::Program& Program() { return compiler::bench::CompileProgram(); }

void Preprocess(compiler::TPSPreProcessor& pre) {
  pre.Reset();
  pre.MainFileName = "compile.Velmora";
  pre.MainText = Program().text;
  benchmark::DoNotOptimize(pre.Preprocess("compile.Velmora").size());
}

void BM_PreprocessProgram(benchmark::State& state) {
  compiler::TPSPreProcessor pre;
  for (auto _ : state) Preprocess(pre);
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(Program().lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PreprocessProgram)->Unit(benchmark::kMillisecond);

// Lookups in text order, as statements come: on every line, or on every third line
// (statements with begin, else and end lines between them).
void BM_LocateLines(benchmark::State& state) {
  compiler::TPSPreProcessor pre;
  Preprocess(pre);
  std::vector<std::uint32_t> positions;
  const std::string& text = Program().text;
  const auto step = static_cast<std::size_t>(state.range(0));
  std::size_t line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((i == 0 || text[i - 1] == '\n') && line++ % step == 0) positions.push_back(static_cast<std::uint32_t>(i + 2));
  }
  for (auto _ : state) {
    compiler::TPSLineInfoList::Place place;
    for (const std::uint32_t position : positions) {
      pre.LineInfo().LocateOutput(position, place);
      benchmark::DoNotOptimize(place.row);
    }
  }
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(positions.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LocateLines)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

bool Ignore(TPSExec&, TPSStack&) { return true; }

void BM_ComponentCompile(benchmark::State& state) {
  std::vector<std::string> lines;
  const std::string& text = Program().text;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.emplace_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  ScriptComponent component;
  component.Script = lines;
  component.UseDebugInfo = state.range(0) != 0;
  component.UsePreProcessor = true;
  component.SetMainFileName("compile.Velmora");
  component.OnCompile = [](ScriptComponent& sender) {
    sender.RegisterHostFunction(Ignore, "procedure WriteLn(const lne: String);");
    sender.RegisterHostFunction(Ignore, "procedure debugSave(const fname: String);");
    sender.Compiler().AddConstant("scr_Path", "String")->SetString("");
  };
  for (auto _ : state) {
    if (!component.Compile()) {
      state.SkipWithError("the program did not compile");
      break;
    }
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(Program().lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ComponentCompile)->ArgName("debug")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::engine
