// The scans a run does over a whole script before it compiles: the names it may use and the
// GUI-only names, over ~900 KB of generated functions (short locals, keywords, numbers, literals
// and a few library calls, as large generated scripts are).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/gui_names.h"
#include "host/mentioned_names.h"

namespace {

std::string Script() {
  std::string text = "program Bench;\n{ generated }\n";
  for (int f = 1; text.size() < 900'000; ++f) {
    const std::string n = std::to_string(f);
    text += "function F" + n +
            "(a, b: Integer): Integer;\nvar\n  i, x, y: Integer;\n  s: "
            "String;\nbegin\n"
            "  x := a * " +
            n +
            " + b mod 8;\n  for i := 1 to 3 do\n  begin\n    if (x + i) mod 2 "
            "= 0 then\n"
            "      y := y + x div 2 + i\n    else\n      y := y + i * 2 + 1;\n "
            " end;\n"
            "  s := 'f" +
            n +
            ":' + IntToStr(y); // checksum\n  if Length(s) > 6 then y := y + "
            "Length(s);\n"
            "  Result := (y + 1) mod 10007;\nend;\n\n";
  }
  return text + "begin\nend.\n";
}

void BM_ScanForNamesAndGui(benchmark::State& state) {
  const std::string text = Script();
  const std::vector<std::string_view> names = {"IntToStr",    "Length",  "Copy",           "Pos", "UpperCase",
                                               "TStringList", "WriteLn", "FormatDateTime", "Now", "TDataSet"};
  for (auto _ : state) {
    velmora::host::MentionedNames mentioned(names);
    bool gui = false;
    mentioned.Scan(text, &gui);
    benchmark::DoNotOptimize(gui);
    benchmark::DoNotOptimize(mentioned.Mentioned("Length"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanForNamesAndGui);

void BM_ScanForGuiNames(benchmark::State& state) {
  const std::string text = Script();
  for (auto _ : state) benchmark::DoNotOptimize(velmora::host::MentionsGuiName(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanForGuiNames);

}  // namespace
