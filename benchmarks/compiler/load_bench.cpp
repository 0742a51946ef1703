// Loading the generated 50,000-line program: reading its container into the executor,
// and the first-entry decoding of every script procedure, which a run of that program
// pays once per function since each is called once: the plain form (/0), and with the
// fused forms made at once (/1) as for code that runs hot.
#include <benchmark/benchmark.h>

#include <string>

#include "benchmarks/compiler/compile_program.h"
#include "engine/compiler/compiler.h"
#include "engine/executor/decoded.h"
#include "engine/executor/exec.h"

namespace velmora::engine {
namespace {

const std::string& Container() {
  static const std::string container = [] {
    compiler::TPSPascalCompiler compiler;
    compiler::bench::DeclareProgramHost(compiler);
    return compiler.Compile(compiler::bench::CompileProgram().text) ? compiler.Output : std::string();
  }();
  return container;
}

bool Ignore(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack&) { return true; }

bool Load(TPSExec& exec) {
  exec.RegisterHostProc("WRITELN", Ignore);
  exec.RegisterHostProc("DEBUGSAVE", Ignore);
  return !Container().empty() && exec.LoadContainer(Container());
}

void BM_LoadContainer(benchmark::State& state) {
  for (auto _ : state) {
    TPSExec exec;
    if (!Load(exec)) {
      state.SkipWithError("the program did not compile or load");
      break;
    }
    benchmark::DoNotOptimize(exec.ProcCount());
  }
  state.counters["container_bytes"] = static_cast<double>(Container().size());
}
BENCHMARK(BM_LoadContainer)->Unit(benchmark::kMillisecond);

void BM_DecodeAllProcedures(benchmark::State& state) {
  std::uint32_t procedures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto exec = std::make_unique<TPSExec>();
    if (!Load(*exec)) {
      state.SkipWithError("the program did not compile or load");
      break;
    }
    if (state.range(0) != 0) exec->tiering = {1, 1};
    state.ResumeTiming();
    procedures = 0;
    for (std::uint32_t i = 0; i < exec->ProcCount(); ++i) {
      TPSProcRec* proc = exec->ProcAt(i);
      if (proc->isHost) continue;
      benchmark::DoNotOptimize(EntryOf(*exec, static_cast<TPSInternalProcRec&>(*proc)));
      ++procedures;
    }
    state.PauseTiming();
    exec.reset();
    state.ResumeTiming();
  }
  state.counters["procedures/s"] =
      benchmark::Counter(static_cast<double>(procedures), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeAllProcedures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::engine
