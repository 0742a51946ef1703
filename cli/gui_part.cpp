/*
 * Finds the GUI program and replaces this process with it, passing the same arguments. Candidates
 * builds the places to look from the running program's own path; RunGuiPart tries them in order.
 * For a script taken from standard input, RestoreStandardInput first puts the text already read
 * back as standard input. Any failure ends with one message and kExitUsage.
 */
#include "cli/gui_part.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/driver.h"

namespace velmora::cli {
namespace {

constexpr const char* kPartName = "velmora-gui";

// Next to the program (a build tree), then the installation's library folder relative to it.
std::vector<std::filesystem::path> Candidates() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  // Without the program's own path there is nowhere to look, so RunGuiPart reports the part as not
  // found.
  if (failed) return {};
  const std::filesystem::path folder = program.parent_path();
  // lexically_normal folds any ".." in the relative library folder, so the path in a failure
  // message reads plainly.
  return {folder / kPartName, (folder / VELMORA_GUI_PART_DIR / kPartName).lexically_normal()};
}

// Puts the script read from standard input back as standard input, in a memory file the
// part reads from the start.
bool RestoreStandardInput(const std::string& text, std::string& reason) {
  // MFD_CLOEXEC closes only this descriptor at exec; the copy dup2 makes on standard input stays
  // open into the part.
  const int fd = memfd_create("velmora-stdin", MFD_CLOEXEC);
  if (fd < 0) {
    reason = std::string("cannot keep the script from standard input: ") + std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    // An interrupted write is retried; a zero-byte write or any other error gives up.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = std::string("cannot keep the script from standard input: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  // Rewinds first, since the writes left the offset at the end and the part would otherwise read
  // nothing.
  const bool ok = lseek(fd, 0, SEEK_SET) == 0 && dup2(fd, STDIN_FILENO) == STDIN_FILENO;
  if (!ok) reason = std::string("cannot keep the script from standard input: ") + std::strerror(errno);
  close(fd);
  return ok;
}

}  // namespace

int RunGuiPart(int argc, char** argv, const Options& options, const std::string& stdinText) {
  std::string reason;
  for (const std::filesystem::path& path : Candidates()) {
    std::error_code failed;
    if (!std::filesystem::exists(path, failed)) continue;
    if (options.file == "-" && !RestoreStandardInput(stdinText, reason)) break;
    // Output still buffered in this process would be lost when execv replaces it.
    std::fflush(stdout);
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    execv(path.c_str(), args.data());
    // execv returns only on failure.
    reason = path.string() + ": " + std::strerror(errno);
    break;
  }
  // An empty reason means no candidate existed.
  if (reason.empty()) reason = std::string(kPartName) + " not found next to the program or in its library folder";
  WriteErr("velmora: this script needs the GUI, which cannot be loaded: " + reason + "\n");
  return kExitUsage;
}

}  // namespace velmora::cli
