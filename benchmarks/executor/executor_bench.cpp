// Hand-assembled loops on the executor: integer increments and compares, calls, and
// string concatenation. Each reports instructions or operations per second.
#include <benchmark/benchmark.h>

#include "engine/executor/exec.h"
#include "tests/executor/sample_programs.h"

namespace velmora::engine {
namespace {

using testing::TestProgram;

void CountLoop(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  TestProgram p;
  // Three 32-bit globals, the counter, the sum and the hits, handed to the sample loop.
  const auto i = p.Global(p.t.s32), s = p.Global(p.t.s32), hits = p.Global(p.t.s32);
  testing::MainCountLoop(p, i, s, hits, n);
  TPSExec exec;
  if (!exec.LoadContainer(p.Build())) state.SkipWithError("load failed");
  for (auto _ : state) {
    // Globals are reset before each run, so every round starts from the same values.
    exec.ResetGlobals();
    if (!exec.Run()) state.SkipWithError("run failed");
  }
  // Read once after the rounds, so the loop's result is kept.
  benchmark::DoNotOptimize(testing::GlobalInt(exec, s));
  // 13 instructions per iteration.
  state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(CountLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

void FibCalls(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  TestProgram p;
  const auto r = p.Global(p.t.s32);
  // AddFib adds the function, and the main body calls it with n and stores into r.
  testing::MainCallsFib(p, testing::AddFib(p), r, n);
  TPSExec exec;
  if (!exec.LoadContainer(p.Build())) state.SkipWithError("load failed");
  double calls = 0;
  for (auto _ : state) {
    if (!exec.Run()) state.SkipWithError("run failed");
  }
  {
    double a = 1, b = 1;  // calls of Fib(n) = 2 * Fib(n + 1) - 1
    for (int k = 2; k <= n + 1; ++k) {
      const double c = a + b;
      a = b;
      b = c;
    }
    // The loop leaves a = Fib(n + 1): for n = 25, a = 121393, so calls = 242785 per run.
    calls = 2 * a - 1;
  }
  benchmark::DoNotOptimize(testing::GlobalInt(exec, r));
  state.counters["calls/s"] = benchmark::Counter(calls * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(FibCalls)->Arg(25)->Unit(benchmark::kMillisecond);

void ConcatLoop(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  TestProgram p;
  // A 32-bit counter and a string global for the appended text.
  const auto i = p.Global(p.t.s32), text = p.Global(p.t.ansi);
  testing::MainConcatLoop(p, i, text, n);
  TPSExec exec;
  if (!exec.LoadContainer(p.Build())) state.SkipWithError("load failed");
  for (auto _ : state) {
    exec.ResetGlobals();
    if (!exec.Run()) state.SkipWithError("run failed");
  }
  // The final text's size is read so the appends are kept.
  benchmark::DoNotOptimize(testing::GlobalText(exec, text).size());
  // n appends per run times the number of runs, as a rate.
  state.counters["appends/s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(ConcatLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::engine
