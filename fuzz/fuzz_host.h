// Shared by the fuzz targets and the seed writer: the host a fuzzed script sees, and a run
// of whatever compiled or loaded, cut off after a fixed number of instructions so that
// loops in random programs end.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <string>

#include "engine/component/script_component.h"
#include "engine/executor/exec.h"

namespace velmora::fuzz {

inline constexpr std::uint32_t kInstructionLimit = 20000;
// A smaller value stack than a real run gets, for a component's executor (new at every
// compilation): the sanitizers poison and unpoison the whole reserve whenever an executor
// maps it, which would dominate every input.
inline constexpr std::uint32_t kStackCells = 1u << 14;
inline constexpr std::size_t kStackArenaBytes = std::size_t{1} << 20;

// A random program may ask for the largest arrays and strings the engine allows (2 GB each)
// as often as it likes; that is no fault, but a handful would exhaust the fuzzer. Once the
// heap holds more than the budget, the run is stopped after the instruction that allocated.
inline constexpr std::size_t kHeapBudget = std::size_t{256} << 20;
inline constexpr std::size_t kLargeAllocation = std::size_t{1} << 20;
inline engine::TPSExec* running = nullptr;

inline void WatchAllocation(const volatile void*, std::size_t size) {
  if (running != nullptr && size >= kLargeAllocation && __sanitizer_get_current_allocated_bytes() > kHeapBudget) {
    running->Stop();
  }
}

inline void WatchHeap() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(WatchAllocation, nullptr) != 0;
  (void)installed;
}

// What every include directive reads; it includes itself again when the script defines
// AGAIN, so nesting limits get exercised without touching the file system.
inline constexpr const char* kIncludeText =
    "const IncludedValue = 7;\n"
    "{$IFDEF AGAIN}{$I again.Velpart}{$ENDIF}\n"
    "function Included(a: Integer): Integer; begin Result := a * IncludedValue; end;\n";

// A script component set up as the host sets up its own, with WriteLn doing nothing (a
// fuzzed script gets no library: it must not write files or start programs).
inline void SetUpScript(engine::ScriptComponent& script) {
  script.UsePreProcessor = true;
  script.SetMainFileName("main.Velmora");
  script.CompilerOptions = {engine::CompilerOption::icAllowNoBegin, engine::CompilerOption::icAllowUnit,
                            engine::CompilerOption::icAllowNoEnd};
  script.OnNeedFile = [](engine::ScriptComponent&, const std::string&, std::string&, std::string& output) {
    output = kIncludeText;
    return true;
  };
  script.OnCompile = [](engine::ScriptComponent& sender) {
    sender.RegisterHostFunction([](engine::TPSExec&, engine::TPSStack&) { return true; },
                                "procedure WriteLn(const s: String);");
  };
}

// Runs the loaded script in the executor; the step hook stops it at the limit.
inline void BoundedRun(engine::TPSExec& exec) {
  WatchHeap();
  std::uint32_t steps = 0;
  exec.OnStep = [&steps](engine::TPSExec& self) {
    if (++steps == kInstructionLimit) self.Stop();
  };
  running = &exec;
  exec.Run();
  running = nullptr;
  exec.OnStep = nullptr;
}

inline void BoundedRun(engine::ScriptComponent& script) {
  script.Exec().Stack().Reserve(kStackCells, kStackArenaBytes);
  WatchHeap();
  std::uint32_t steps = 0;
  script.OnLine = [&steps](engine::ScriptComponent& sender) {
    if (++steps == kInstructionLimit) sender.Stop();
  };
  running = &script.Exec();
  script.Execute();
  running = nullptr;
  script.OnLine = nullptr;
}

}  // namespace velmora::fuzz
