// The run loop on what the compiler writes: small programs compiled from source, each a
// hot loop of one kind (calls, integer arithmetic, array elements through a var
// parameter, record fields in an array, nested fields behind a var parameter, string
// indexing, Double arithmetic), run as a script runs them. The same integer loop with a
// step hook shows the instruction-by-instruction path a debugger gets; the same loop on a
// procedure's locals shows the slot operands, and a modulo loop the division by a
// constant against the division instruction. The first run of a
// short loop on a fresh executor shows what the two tiers cost at start, and a long
// program of many procedures, each called once or twice, what code run once costs, and
// decoding every procedure of such a program alone what its decoding costs.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/compiler/compiler.h"
#include "engine/executor/decoded.h"
#include "engine/executor/exec.h"
#include "engine/executor/fastforms.h"

namespace velmora::engine {
namespace {

constexpr const char* kCalls = R"(
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
var r: Integer;
begin
  r := Fib(24);
end.
)";

// A procedure whose argument is its parameter plus a constant (one pushed cell).
constexpr const char* kStepCalls = R"(
var total: Integer;
procedure Walk(n: Integer);
begin
  total := total + n;
  if n < 400 then Walk(n + 1);
end;
var i: Integer;
begin
  total := 0;
  for i := 1 to 200 do Walk(0);
end.
)";

constexpr const char* kIntegers = R"(
var i, j, s, t, hits: Integer;
begin
  s := 0; hits := 0;
  for i := 1 to 300 do
    for j := 1 to 1000 do
    begin
      t := (i * j) mod 7 + (i + j) mod 13;
      if t > 9 then hits := hits + 1;
      s := (s + t) mod 1000003;
    end;
end.
)";

// The same loop inside a procedure: locals and parameters are stack slots.
constexpr const char* kLocalIntegers = R"(
procedure Loops(outer, inner: Integer);
var i, j, s, t, hits: Integer;
begin
  s := 0; hits := 0;
  for i := 1 to outer do
    for j := 1 to inner do
    begin
      t := (i * j) mod 7 + (i + j) mod 13;
      if t > 9 then hits := hits + 1;
      s := (s + t) mod 1000003;
    end;
end;
begin
  Loops(300, 1000);
end.
)";

constexpr const char* kArrayByReference = R"(
type TInts = array of Integer;
procedure Scan(var a: TInts; n: Integer);
var i, j, k, t: Integer;
begin
  for k := 1 to 20 do
  begin
    i := 0; j := n - 1;
    while i < j do
    begin
      if a[i] > a[j] then begin t := a[i]; a[i] := a[j]; a[j] := t; end;
      Inc(i); Dec(j);
    end;
  end;
end;
var a: TInts; i: Integer;
begin
  SetLength(a, 20000);
  for i := 0 to 19999 do a[i] := (i * 7919) mod 10007;
  Scan(a, 20000);
end.
)";

constexpr const char* kRecordFields = R"(
type
  TParticle = record x, vx: Double; hits: Integer; end;
var p: array of TParticle; i, s: Integer;
begin
  SetLength(p, 1000);
  for i := 0 to 999 do begin p[i].x := i * 0.25; p[i].vx := 0.5; end;
  for s := 1 to 300 do
    for i := 0 to 999 do
    begin
      p[i].x := p[i].x + p[i].vx * 0.25;
      if p[i].x > 256 then
      begin
        p[i].x := 512 - p[i].x;
        p[i].vx := -p[i].vx;
        p[i].hits := p[i].hits + 1;
      end;
    end;
end.
)";

// Fields of a record inside each element, the array behind a var parameter: one offset
// past the element.
constexpr const char* kNestedFieldsByReference = R"(
type
  TPos = record x, y: Double; end;
  TBody = record id: Integer; pos: TPos; vy: Double; end;
  TBodies = array of TBody;
procedure Fall(var b: TBodies; n: Integer);
var i, s: Integer;
begin
  for s := 1 to 300 do
    for i := 0 to n - 1 do
    begin
      b[i].vy := b[i].vy - 0.0625;
      b[i].pos.y := b[i].pos.y + b[i].vy * 0.25;
      if b[i].pos.y < 0 then begin b[i].pos.y := -b[i].pos.y; b[i].vy := -b[i].vy; end;
    end;
end;
var b: TBodies; i: Integer;
begin
  SetLength(b, 1000);
  for i := 0 to 999 do begin b[i].id := i; b[i].pos.y := (i mod 256) * 1.0; end;
  Fall(b, 1000);
end.
)";

constexpr const char* kStringIndex = R"(
var s: String; i, k, letters: Integer; c: Char;
begin
  s := '';
  for i := 1 to 200 do s := s + 'abc0123456';
  letters := 0;
  for k := 1 to 150 do
    for i := 1 to Length(s) do
    begin
      c := s[i];
      if (c >= 'a') and (c <= 'z') then letters := letters + 1;
    end;
end.
)";

// A container of the program, compiled once.
std::string Compiled(const char* source) {
  compiler::TPSPascalCompiler compiler;
  if (!compiler.Compile(source)) return {};
  return compiler.Output;
}

void RunProgram(benchmark::State& state, const char* source, bool hooked) {
  const std::string container = Compiled(source);
  TPSExec exec;
  if (container.empty() || !exec.LoadContainer(container)) {
    state.SkipWithError("the program did not compile or load");
    return;
  }
  if (hooked) exec.OnStep = [](TPSExec&) {};
  for (auto _ : state) {
    exec.ResetGlobals();
    if (!exec.Run()) state.SkipWithError("the run failed");
  }
}

// A fresh executor per run: loading, first-entry decoding and a short loop in the main
// body, with the plain form first (/0) and with the fused forms made at once (/1).
constexpr const char* kShortLoop = R"(
function Mix(a, b: Integer): Integer; begin Result := (a * 31 + b) mod 1009; end;
var i, s: Integer;
begin
  s := 0;
  for i := 1 to 300 do s := Mix(s, i);
end.
)";

void FirstRunOfShortLoop(benchmark::State& state) {
  const std::string container = Compiled(kShortLoop);
  for (auto _ : state) {
    TPSExec exec;
    if (container.empty() || !exec.LoadContainer(container)) {
      state.SkipWithError("the program did not compile or load");
      break;
    }
    if (state.range(0) != 0) exec.tiering = {1, 1};
    if (!exec.Run()) state.SkipWithError("the run failed");
  }
}
BENCHMARK(FirstRunOfShortLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Many small procedures of branches, a loop and string work, which the main body calls
// once each (/1) or twice (/2): decoding dominates, and a first plain form is let go when
// its call returns.
std::string ManyProcedures(int count, int calls) {
  std::string source = "var total: Integer; s: String;\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    source += "function P" + n + "(a, b: Integer): Integer;\nvar k, t: Integer;\nbegin\n"
              "  t := a * " + n + " + b;\n"
              "  if t mod 3 = 0 then t := t div 3 else t := t + 7;\n"
              "  for k := 1 to 3 do t := (t * 5 + k) mod 1009;\n"
              "  s := IntToStr(t) + ':' + IntToStr(a);\n"
              "  if Length(s) > 4 then Result := t + Length(s) else Result := t - b;\n"
              "end;\n";
  }
  source += "begin\n  total := 0;\n";
  for (int c = 0; c < calls; ++c) {
    for (int i = 0; i < count; ++i) {
      source += "  total := total + P" + std::to_string(i) + "(" + std::to_string(c) + ", total mod 97);\n";
    }
  }
  return source + "end.\n";
}

void CodeRunOnce(benchmark::State& state) {
  const std::string container = Compiled(ManyProcedures(400, static_cast<int>(state.range(0))).c_str());
  for (auto _ : state) {
    TPSExec exec;
    if (container.empty() || !exec.LoadContainer(container)) {
      state.SkipWithError("the program did not compile or load");
      break;
    }
    if (!exec.Run()) state.SkipWithError("the run failed");
  }
}
BENCHMARK(CodeRunOnce)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A long main body that calls each of its procedures a few times, run once: decoded in
// windows (/1) or whole (/0), whose memory is touched once and then given back.
void LongMainBodyRunOnce(benchmark::State& state) {
  const std::string container = Compiled(ManyProcedures(400, 4).c_str());
  for (auto _ : state) {
    TPSExec exec;
    if (container.empty() || !exec.LoadContainer(container)) {
      state.SkipWithError("the program did not compile or load");
      break;
    }
    if (state.range(0) == 0) exec.tiering.windowInstrs = 0;
    if (!exec.Run()) state.SkipWithError("the run failed");
  }
}
BENCHMARK(LongMainBodyRunOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Decoding alone: the plain form of every procedure of a 1,000-procedure program, which
// is what code run once costs before it runs.
void DecodeEveryProcedure(benchmark::State& state) {
  const std::string container = Compiled(ManyProcedures(1000, 1).c_str());
  TPSExec exec;
  if (container.empty() || !exec.LoadContainer(container)) {
    state.SkipWithError("the program did not compile or load");
    return;
  }
  std::size_t instructions = 0;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < exec.ProcCount(); ++i) {
      TPSProcRec* proc = exec.ProcAt(i);
      if (proc->isHost) continue;
      const auto code = DecodePlain(exec, static_cast<TPSInternalProcRec&>(*proc));
      instructions += code->instrs.size();
      benchmark::DoNotOptimize(code->instrs.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(instructions));
}
BENCHMARK(DecodeEveryProcedure)->Unit(benchmark::kMillisecond);

void Calls(benchmark::State& state) { RunProgram(state, kCalls, false); }
void StepCalls(benchmark::State& state) { RunProgram(state, kStepCalls, false); }
void Integers(benchmark::State& state) { RunProgram(state, kIntegers, false); }
void IntegersHooked(benchmark::State& state) { RunProgram(state, kIntegers, true); }
void LocalIntegers(benchmark::State& state) { RunProgram(state, kLocalIntegers, false); }
void ArrayByReference(benchmark::State& state) { RunProgram(state, kArrayByReference, false); }
void RecordFields(benchmark::State& state) { RunProgram(state, kRecordFields, false); }
void NestedFieldsByReference(benchmark::State& state) { RunProgram(state, kNestedFieldsByReference, false); }
void StringIndex(benchmark::State& state) { RunProgram(state, kStringIndex, false); }

BENCHMARK(Calls)->Unit(benchmark::kMillisecond);
BENCHMARK(StepCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(Integers)->Unit(benchmark::kMillisecond);
BENCHMARK(IntegersHooked)->Unit(benchmark::kMillisecond);
BENCHMARK(LocalIntegers)->Unit(benchmark::kMillisecond);

// Signed mod by a constant: the division instruction (/0) against multiply and shift (/1).
void ConstantModulo(benchmark::State& state) {
  FastArgs f;
  fast::SetConstDivisor(f, 1000003);
  std::uint32_t divisor = 1000003;
  benchmark::DoNotOptimize(divisor);
  std::uint32_t acc = 12345;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < 1024; ++i) {
      const std::uint32_t v = acc * 2654435761u + i;
      acc += state.range(0) ? fast::ModByConst(v, f)
                            : static_cast<std::uint32_t>(static_cast<std::int32_t>(v) % static_cast<std::int32_t>(divisor));
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(ConstantModulo)->Arg(0)->Arg(1);
BENCHMARK(ArrayByReference)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordFields)->Unit(benchmark::kMillisecond);
BENCHMARK(NestedFieldsByReference)->Unit(benchmark::kMillisecond);
BENCHMARK(StringIndex)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::engine
