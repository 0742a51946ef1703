// What line tracking costs: one loop on the plain executor (without and with an empty
// OnStep), and on the debugging executor with its switch off, with it on and nobody
// following, tracking lines for an idle callback, and reporting every line to a host.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/common/container_writer.h"
#include "engine/executor/debugexec.h"
#include "tests/executor/test_program.h"

namespace velmora::engine {
namespace {

using O = Opcode;
using testing::TestProgram;

enum Setup { kPlain, kPlainHooked, kSwitchOff, kUnfollowed, kTracking, kFollowing };

// 1 i := 1; 2 while i <= n do begin 3 s := s + i; 4 Inc(i) end; 5 end.
void TrackedLoop(benchmark::State& state) {
  const auto setup = static_cast<Setup>(state.range(0));
  const std::int32_t n = 1000000;
  TestProgram p;
  DebugInfoWriter debug;
  const auto i = p.Global(p.t.s32), s = p.Global(p.t.s32);
  CodeBuilder& c = p.main;
  auto line = [&](std::uint32_t row) {
    debug.Line("", 0, static_cast<std::uint32_t>(c.Pos()), row * 40, row, 3);
  };
  line(1);
  c.Op(O::OpAssign).Var(i).ConstOf<std::int32_t>(p.t.s32, 1);
  c.Op(O::OpPushType).Word(p.t.boolean);
  const std::size_t top = c.Pos();
  line(2);
  c.Op(O::OpCompare).Byte(CmpLessEqual).Var(LocalRef(0)).Var(i).ConstOf<std::int32_t>(p.t.s32, n);
  c.Op(O::OpCondNotGoto);
  const std::size_t exit = c.JumpHere();
  c.Var(LocalRef(0));
  line(3);
  c.Op(O::OpCalc).Byte(CalcAdd).Var(s).Var(i);
  line(4);
  c.Op(O::OpInc).Var(i);
  c.Op(O::OpGoto).JumpTo(top);
  c.Land(exit);
  c.Op(O::OpPop);
  line(5);
  c.Op(O::OpRet);

  std::unique_ptr<TPSExec> exec;
  std::uint64_t lines = 0;
  if (setup == kPlain || setup == kPlainHooked) {
    exec = std::make_unique<TPSExec>();
    if (setup == kPlainHooked) exec->OnStep = [](TPSExec&) {};
  } else {
    auto debugExec = std::make_unique<TPSDebugExec>();
    debugExec->SetDebugEnabled(setup != kSwitchOff);
    if (setup == kTracking) debugExec->OnIdleCall = [](TPSDebugExec&) {};
    if (setup == kFollowing) {
      debugExec->OnSourceLine = [&lines](TPSDebugExec&, const std::string&, std::uint32_t,
                                         std::uint32_t, std::uint32_t) { ++lines; };
    }
    exec = std::move(debugExec);
  }
  if (!exec->LoadContainer(p.Build())) state.SkipWithError("load failed");
  if (auto* debugExec = dynamic_cast<TPSDebugExec*>(exec.get())) debugExec->LoadDebugData(debug.Bytes());
  for (auto _ : state) {
    exec->ResetGlobals();
    if (!exec->Run()) state.SkipWithError("run failed");
  }
  benchmark::DoNotOptimize(lines);
  state.counters["iterations/s"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(TrackedLoop)
    ->ArgName("setup")
    ->Arg(kPlain)
    ->Arg(kPlainHooked)
    ->Arg(kSwitchOff)
    ->Arg(kUnfollowed)
    ->Arg(kTracking)
    ->Arg(kFollowing)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::engine
