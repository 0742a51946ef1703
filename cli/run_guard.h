// A guard for runaway scripts: stops a run once it has taken longer than a time limit or
// the process's resident memory has grown past a limit. It works from the executor's step
// hook and stops the run through the component's own Stop, so the script ends between two
// instructions with every value released; a single long library call (a Sleep, a download)
// finishes before the guard sees the limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/component/script_component.h"

namespace velmora::cli {

class RunGuard {
 public:
  // Zero means no limit of that kind.
  RunGuard(double seconds, std::uint64_t maxMemoryMb) : seconds_(seconds), max_memory_mb_(maxMemoryMb) {}

  bool Active() const { return seconds_ > 0 || max_memory_mb_ > 0; }
  // Installs the step hook on the component (only when a limit is set).
  void Attach(engine::ScriptComponent& script);
  // Why the run was stopped, or empty when the guard never stopped it.
  const std::string& StopReason() const { return reason_; }

  // The process's resident memory in bytes (0 where it cannot be read).
  static std::uint64_t ResidentBytes();

 private:
  void Check(engine::ScriptComponent& script);

  double seconds_;
  std::uint64_t max_memory_mb_;
  std::chrono::steady_clock::time_point start_;
  std::uint32_t steps_ = 0;
  std::string reason_;
};

}  // namespace velmora::cli
