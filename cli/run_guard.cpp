/*
 * Stops a runaway script from its step hook. Attach resets the count, the clock and the reason,
 * then counts steps. Every 16384th step Check compares the elapsed time, then the resident memory,
 * with the limits. The first limit reached is recorded and the running script is stopped; after
 * that, each Check returns at once.
 */
#include "cli/run_guard.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace velmora::cli {

namespace {

// Looking at the clock and /proc costs far more than one instruction: look every so often.
constexpr std::uint32_t kStepsPerCheck = 1u << 14;

std::string Number(double value) {
  // As a stream would print it, whatever the C locale says.
  char text[32];
  // Six significant digits, general form: 2.5 prints as "2.5", 1e-07 in exponent form.
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
  return std::string(text, end);
}

}  // namespace

std::uint64_t RunGuard::ResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  if (read != 2) return 0;
  // The second field counts resident pages: 2560 pages of 4096 bytes are 10485760 bytes.
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

void RunGuard::Attach(engine::ScriptComponent& script) {
  if (!Active()) return;
  reason_.clear();
  steps_ = 0;
  start_ = std::chrono::steady_clock::now();
  // The hook keeps this guard's address, so the guard must outlive the run.
  script.OnLine = [this](engine::ScriptComponent& sender) {
    if (++steps_ % kStepsPerCheck == 0) Check(sender);
  };
}

void RunGuard::Check(engine::ScriptComponent& script) {
  if (!reason_.empty()) return;
  if (seconds_ > 0) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    if (elapsed.count() > seconds_) reason_ = "time limit of " + Number(seconds_) + " s reached";
  }
  // A limit of 512 MB compares against 536870912 bytes. A size that cannot be read counts as 0 and
  // never trips the limit.
  if (reason_.empty() && max_memory_mb_ > 0 && ResidentBytes() > max_memory_mb_ * 1024 * 1024) {
    reason_ = "memory limit of " + std::to_string(max_memory_mb_) + " MB reached";
  }
  // The script is stopped only while it is still running.
  if (!reason_.empty() && script.Running()) script.Stop();
}

}  // namespace velmora::cli
