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

}  // namespace
}  // namespace velmora::engine::compiler
