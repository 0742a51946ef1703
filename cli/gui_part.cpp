#include "cli/gui_part.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/driver.h"

namespace velmora::cli {
namespace {

constexpr const char* kPartName = "velmora-gui.so";

// Next to the program (a build tree), then the installation's library folder relative to it.
std::vector<std::filesystem::path> Candidates() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  const std::filesystem::path folder = program.parent_path();
  return {folder / kPartName, (folder / VELMORA_GUI_PART_DIR / kPartName).lexically_normal()};
}

}  // namespace

int RunGuiPart(int argc, char** argv, const std::string& stdinText) {
  std::string reasons;
  for (const std::filesystem::path& path : Candidates()) {
    std::error_code failed;
    if (!std::filesystem::exists(path, failed)) continue;
    void* part = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (part == nullptr) {
      reasons = dlerror();
      break;
    }
    // Never closed: what the part leaves for the process's end runs at exit.
    auto* entry = reinterpret_cast<decltype(&velmora_gui_main)>(dlsym(part, "velmora_gui_main"));
    if (entry == nullptr) {
      reasons = path.string() + ": no entry point";
      break;
    }
    return entry(argc, argv, stdinText.data(), stdinText.size());
  }
  if (reasons.empty()) reasons = std::string(kPartName) + " not found next to the program or in its library folder";
  std::cerr << "velmora: this script needs the GUI, which cannot be loaded: " << reasons << "\n";
  return kExitUsage;
}

}  // namespace velmora::cli
