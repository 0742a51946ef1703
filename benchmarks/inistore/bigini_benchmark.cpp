// The INI store on a large file: 5,000 sections of 20 keys (about 2.9 MB). Load it, read a
// million values the way the programs do (many keys of one section, then the next
// section), and write it back once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "inistore/bigini.h"
#include "toolkit/core/fileio.h"

namespace {

using velmora::inistore::TBigIniFile;

constexpr int kSections = 5000;
constexpr int kKeys = 20;
constexpr int kReads = 1000000;

// Built by appending: g++ 12 warns falsely about "literal" + std::string.
std::string Numbered(const char* prefix, int number) {
  std::string text = prefix;
  text += std::to_string(number);
  return text;
}
std::string SectionName(int s) { return Numbered("Section", s); }
std::string KeyName(int k) { return Numbered("Key", k); }
std::string Value(int s, int k) {
  std::string text = Numbered("value ", s);
  text += '.';
  text += std::to_string(k);
  text += " of the store";
  return text;
}

// The generated file, made once per run in a folder removed at exit.
const std::string& BigFile() {
  static const std::string path = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    static std::string cleanup = folder;
    std::atexit([] { std::filesystem::remove_all(cleanup); });
    std::string text;
    for (int s = 0; s < kSections; ++s) {
      text += '[';
      text += SectionName(s);
      text += "]\r\n";
      for (int k = 0; k < kKeys; ++k) {
        text += KeyName(k);
        text += '=';
        text += Value(s, k);
        text += "\r\n";
      }
      text += "\r\n";
    }
    std::string file = folder + "/big.ini";
    if (!velmora::toolkit::WriteWholeFile(file, text).Ok()) std::abort();
    return file;
  }();
  return path;
}

void BM_Load(benchmark::State& state) {
  const std::string& path = BigFile();
  for (auto _ : state) {
    TBigIniFile ini(path);
    benchmark::DoNotOptimize(ini.Modified());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_MillionReadsSectionBySection(benchmark::State& state) {
  TBigIniFile ini(BigFile());
  std::vector<std::string> sections;
  std::vector<std::string> keys;
  for (int s = 0; s < kSections; ++s) sections.push_back(SectionName(s));
  for (int k = 0; k < kKeys; ++k) keys.push_back(KeyName(k));
  std::size_t checksum = 0;
  for (auto _ : state) {
    checksum = 0;
    for (int read = 0; read < kReads; read += kKeys) {
      const std::string& section = sections[static_cast<std::size_t>((read / kKeys) % kSections)];
      for (const std::string& key : keys) checksum += ini.ReadString(section, key, "").size();
    }
    benchmark::DoNotOptimize(checksum);
  }
  // Every read must have found its value: the sum of the value lengths, as a check.
  state.counters["value_bytes"] = static_cast<double>(checksum);
  state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_MillionReadsSectionBySection)->Unit(benchmark::kMillisecond);

void BM_OneWrite(benchmark::State& state) {
  const std::string path = BigFile() + ".write";
  std::filesystem::copy_file(BigFile(), path, std::filesystem::copy_options::overwrite_existing);
  TBigIniFile ini(path);
  int round = 0;
  for (auto _ : state) {
    ini.WriteString(SectionName(2500), "Key10", Numbered("round ", ++round));
    ini.UpdateFile();
  }
}
BENCHMARK(BM_OneWrite)->Unit(benchmark::kMillisecond);

}  // namespace
