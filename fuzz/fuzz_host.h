// Shared by the fuzz targets and the seed writer: the host a fuzzed script sees, and a run
// of whatever compiled or loaded, cut off after a fixed number of instructions so that
// loops in random programs end.
#pragma once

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
  std::uint32_t steps = 0;
  exec.OnStep = [&steps](engine::TPSExec& running) {
    if (++steps == kInstructionLimit) running.Stop();
  };
  exec.Run();
  exec.OnStep = nullptr;
}

inline void BoundedRun(engine::ScriptComponent& script) {
  script.Exec().Stack().Reserve(kStackCells, kStackArenaBytes);
  std::uint32_t steps = 0;
  script.OnLine = [&steps](engine::ScriptComponent& sender) {
    if (++steps == kInstructionLimit) sender.Stop();
  };
  script.Execute();
  script.OnLine = nullptr;
}

}  // namespace velmora::fuzz
