/*
 * Builds the settings path from the program's stem plus the extension. The program's folder is
 * used when access reports it writable; otherwise a velmora folder under XDG_CONFIG_HOME,
 * HOME/.config or the temporary folder, whose creation errors are ignored.
 */
#include "toolkit/core/settings_path.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace velmora::toolkit {

namespace fs = std::filesystem;

std::string SettingsFilePath(const std::string& programPath, std::string_view extension) {
  const fs::path program(programPath);
  const std::string name = program.stem().string() + std::string(extension);
  fs::path folder = program.parent_path();
  // A bare program name has no parent folder, so the current folder is tested.
  if (folder.empty()) folder = ".";
  if (access(folder.c_str(), W_OK) == 0) return (folder / name).string();

  fs::path config;
  // A relative XDG_CONFIG_HOME is passed over.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    config = fs::path(home) / ".config";
  } else {
    config = fs::temp_directory_path();
  }
  config /= "velmora";
  std::error_code ignored;  // a folder we cannot create shows up as an I/O error at the first write
  fs::create_directories(config, ignored);
  return (config / name).string();
}

}  // namespace velmora::toolkit
