// Writes the container and debug-information seeds: each seed script compiled as the script
// target compiles it. Run from the repository root: fuzz_make_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/component/script_component.h"
#include "fuzz/fuzz_host.h"

namespace fs = std::filesystem;
using velmora::engine::ScriptComponent;

namespace {

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Takes exactly one argument, the corpus folder; exit code 3 marks a usage error, apart from 1 for
// scripts that failed to compile.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds CORPUS_DIR\n";
    return 3;
  }
  const fs::path corpus = argv[1];
  int failed = 0;
  // Only .Velmora files under corpus/script are read, each into a fresh component set up by
  // SetUpScript, so the seeds are compiled as the script target compiles.
  for (const auto& entry : fs::directory_iterator(corpus / "script")) {
    if (entry.path().extension() != ".Velmora") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ScriptComponent script;
    velmora::fuzz::SetUpScript(script);
    std::istringstream lines(text.str());
    // getline drops each '\n', leaving one Script entry per line of the file.
    for (std::string line; std::getline(lines, line);) script.Script.push_back(line);
    // A script that fails is reported with its compiler messages and skipped; the others still get
    // seeds, and the exit status becomes 1.
    if (!script.Compile()) {
      std::cerr << entry.path() << ": does not compile\n";
      for (std::size_t i = 0; i < script.MessageCount(); ++i) std::cerr << "  " << script.MessageAt(i).FullText() << "\n";
      ++failed;
      continue;
    }
    std::string container;
    script.CompiledCode(container);
    const std::string stem = entry.path().stem().string();
    Write(corpus / "container" / (stem + ".bin"), container);
    // The debuginfo target reads its first byte as the procedure count, so the count is capped to
    // fit one byte: 300 procedures are written as 255.
    const auto procs = static_cast<char>(std::min<std::uint32_t>(script.Exec().ProcCount(), 255));
    Write(corpus / "debuginfo" / (stem + ".bin"), std::string(1, procs) + script.DebugInformation());
  }
  return failed == 0 ? 0 : 1;
}
