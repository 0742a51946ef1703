// The compiler writes a line record per statement and the executor reads them all once
// lines are tracked or a run fails: both for the compact records and, for comparison,
// for the debug-information string.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/common/container_writer.h"
#include "engine/common/debug_records.h"
#include "engine/executor/debuginfo.h"

namespace velmora::engine {
namespace {

constexpr std::uint32_t kProcs = 300;
constexpr std::uint32_t kLinesPerProc = 100;

// Statements a dozen code bytes and a line apart, an include file now and then.
template <typename Writer>
void WriteLines(Writer& out) {
  const std::string main = "/home/someone/scripts/compile.Velmora";
  const std::string part = "/home/someone/scripts/part.Velpart";
  std::uint32_t source = 0, row = 1;
  for (std::uint32_t proc = 0; proc < kProcs; ++proc) {
    const std::string& file = proc % 10 == 9 ? part : main;
    for (std::uint32_t line = 0; line < kLinesPerProc; ++line) {
      out.Line(file, proc, line * 12, source, row, 3 + line % 5);
      source += 31;
      ++row;
    }
  }
}

template <typename Writer>
void WriteRecords(benchmark::State& state) {
  for (auto _ : state) {
    Writer out;
    WriteLines(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kProcs * kLinesPerProc);
}
BENCHMARK_TEMPLATE(WriteRecords, DebugRecords);
BENCHMARK_TEMPLATE(WriteRecords, DebugInfoWriter);

// What ReadDebugInfo takes: the records themselves, or the string.
const DebugRecords& Readable(DebugRecords& records) { return records; }
std::string Readable(DebugInfoWriter& writer) { return writer.Take(); }

template <typename Writer>
void ReadRecords(benchmark::State& state) {
  Writer out;
  WriteLines(out);
  const auto& in = Readable(out);
  for (auto _ : state) benchmark::DoNotOptimize(ReadDebugInfo(in, kProcs));
  state.SetItemsProcessed(state.iterations() * kProcs * kLinesPerProc);
}
BENCHMARK_TEMPLATE(ReadRecords, DebugRecords);
BENCHMARK_TEMPLATE(ReadRecords, DebugInfoWriter);

void RecordsText(benchmark::State& state) {
  DebugRecords records;
  WriteLines(records);
  for (auto _ : state) benchmark::DoNotOptimize(records.Text());
  state.SetItemsProcessed(state.iterations() * kProcs * kLinesPerProc);
}
BENCHMARK(RecordsText);

}  // namespace
}  // namespace velmora::engine
