// The tree operations on generated trees, side by side with the system's own tools on the
// same trees: dirCopy and dirSync of 10,000 small files (100 folders of 100 files of 200
// bytes) against `cp -r`, and fileList of 100,000 files (1,000 folders of 100 empty files)
// against `find`. The trees are made once per run under the temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "library/files.h"

namespace {

namespace fs = std::filesystem;
using velmora::library::TStringList;

// A folder removed at exit with everything in it.
const fs::path& BenchFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    static std::string cleanup = pattern;
    std::atexit([] { fs::remove_all(cleanup); });
    return fs::path(pattern);
  }();
  return folder;
}

// Built by appending: g++ 12 warns falsely about "literal" + std::string.
std::string Numbered(const char* prefix, int number, const char* suffix = "") {
  std::string text = prefix;
  text += std::to_string(number);
  text += suffix;
  return text;
}

std::string Quoted(const fs::path& path) {
  std::string text = "'";
  text += path.string();
  text += '\'';
  return text;
}

fs::path MakeTree(const std::string& name, int folders, int filesPerFolder, std::size_t fileSize) {
  fs::path root = BenchFolder() / name;
  const std::string contents(fileSize, 'x');
  for (int f = 0; f < folders; ++f) {
    fs::path folder = root / Numbered("folder", f);
    fs::create_directories(folder);
    for (int i = 0; i < filesPerFolder; ++i) {
      std::ofstream(folder / Numbered("file", i, ".txt"), std::ios::binary) << contents;
    }
  }
  return root;
}

const fs::path& SmallFilesTree() {
  static const fs::path root = MakeTree("small", 100, 100, 200);
  return root;
}

const fs::path& ManyFilesTree() {
  static const fs::path root = MakeTree("many", 1000, 100, 0);
  return root;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::abort();
}

// Times copy(source, target) of the small-files tree into a target that does not exist
// yet, as a first backup run does.
template <class Copy>
void CopyIntoNewFolder(benchmark::State& state, const char* name, Copy copy) {
  const fs::path& source = SmallFilesTree();  // made before the timing starts
  const fs::path target = BenchFolder() / name;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    copy(source, target);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_DirCopy(benchmark::State& state) {
  CopyIntoNewFolder(state, "dircopy", [](const fs::path& source, const fs::path& target) {
    velmora::library::dirCopy(source.string(), target.string());
  });
}
BENCHMARK(BM_DirCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpR(benchmark::State& state) {
  CopyIntoNewFolder(state, "cp", [](const fs::path& source, const fs::path& target) {
    Run("cp -r " + Quoted(source) + " " + Quoted(target));
  });
}
BENCHMARK(BM_CpR)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every file is copied, and then the destination is listed for files to bring back.
void BM_DirSyncIntoEmpty(benchmark::State& state) {
  CopyIntoNewFolder(state, "dirsync-empty", [](const fs::path& source, const fs::path& target) {
    velmora::library::dirSync(source.string(), target.string());
  });
}
BENCHMARK(BM_DirSyncIntoEmpty)->Unit(benchmark::kMillisecond)->UseRealTime();

// Synchronises two trees that are already equal: only listing and comparing ages.
void BM_DirSyncUpToDate(benchmark::State& state) {
  fs::path target = BenchFolder() / "dirsync-equal";
  velmora::library::dirSync(SmallFilesTree().string(), target.string());
  for (auto _ : state) velmora::library::dirSync(SmallFilesTree().string(), target.string());
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DirSyncUpToDate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileList(benchmark::State& state) {
  const fs::path& root = ManyFilesTree();
  std::int64_t found = 0;
  for (auto _ : state) {
    auto list = std::make_unique<TStringList>();
    TStringList* lst = list.get();
    velmora::library::fileList(root.string(), "*.*", lst, true);
    found = list->Count();
  }
  if (found != 100000) state.SkipWithError("fileList did not find every file");
  state.counters["files"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * found);
}
BENCHMARK(BM_FileList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Find(benchmark::State& state) {
  const std::string command = "find " + Quoted(ManyFilesTree()) + " -type f > /dev/null";
  for (auto _ : state) Run(command);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
