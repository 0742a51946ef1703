/*
 * Connects a ScriptDebugger to a debugging executor by installing its source-line and idle
 * callbacks, then turns each reported line into an optional line event and, when that row holds a
 * breakpoint, a breakpoint event followed by an executor pause. The executor waits out that pause
 * by calling Idle over and over, and Idle hands control to OnIdle or resumes at once. Breakpoints
 * live in a plain vector searched by row, name hash and full name. The pause, resume and step
 * operations go through Checked, so they act only on an attached executor in an allowed state.
 */
#include "engine/executor/debugger.h"

#include <algorithm>
#include <utility>

#include "engine/common/namehash.h"

namespace velmora::engine {

// The old executor's callbacks are cleared first because both lambdas capture this; the destructor
// attaches nullptr for the same reason.
void ScriptDebugger::Attach(TPSDebugExec* exec) {
  if (exec_) {
    exec_->OnSourceLine = nullptr;
    exec_->OnIdleCall = nullptr;
  }
  exec_ = exec;
  if (!exec_) return;
  exec_->OnSourceLine = [this](TPSDebugExec&, const std::string& fileName, std::uint32_t position,
                               std::uint32_t row, std::uint32_t col) {
    SourceLine(fileName, position, row, col);
  };
  exec_->OnIdleCall = [this](TPSDebugExec&) { Idle(); };
}

void ScriptDebugger::SetMainFileName(std::string name) {
  // The exchange stores the new name before the loop, while old keeps the previous one.
  // HasBreakPoint searches the unchanged breakPoints_: renaming a to b with points (a,5) and (b,5)
  // keeps only (b,5).
  const std::string old = std::exchange(mainFileName_, std::move(name));
  if (old == mainFileName_) return;
  const std::uint32_t oldHash = NameHash(old);
  const std::uint32_t newHash = NameHash(mainFileName_);
  std::vector<TPSBreakPoint> kept;
  kept.reserve(breakPoints_.size());
  // Points of the old name move; one the new name already has is dropped as a duplicate.
  for (const TPSBreakPoint& point : breakPoints_) {
    if (point.nameHash == oldHash && point.fileName == old) {
      if (!HasBreakPoint(mainFileName_, point.row)) {
        kept.push_back({mainFileName_, newHash, point.row});
      }
    } else {
      kept.push_back(point);
    }
  }
  breakPoints_ = std::move(kept);
}

void ScriptDebugger::BeginRun() {
  haveLast_ = false;
  lastFile_.clear();
  lastRow_ = 0;
}

TPSDebugExec& ScriptDebugger::Checked(std::string_view failure, bool loadedWillDo) const {
  if (exec_) {
    const TPSStatus status = exec_->Status();
    // A loaded but not yet running executor passes only for the step operations, so a step can be
    // armed before Run; Pause and Resume need status Running.
    if (status == TPSStatus::Running || (loadedWillDo && status == TPSStatus::Loaded)) {
      return *exec_;
    }
  }
  throw EScriptDebuggerError(std::string(failure));
}

void ScriptDebugger::Pause() { Checked(kTextDebuggerNotRunning, false).Pause(); }
void ScriptDebugger::Resume() { Checked(kTextDebuggerNotRunning, false).Resume(); }
void ScriptDebugger::StepInto() { Checked(kTextDebuggerNoScript, true).StepInto(); }
void ScriptDebugger::StepOver() { Checked(kTextDebuggerNoScript, true).StepOver(); }

std::vector<TPSBreakPoint>::const_iterator ScriptDebugger::Find(std::string_view fileName,
                                                                std::uint32_t row) const {
  const std::uint32_t hash = NameHash(fileName);
  // The hash is compared before the name so most mismatches skip a string compare; the name still
  // decides, since different names can share a hash.
  return std::find_if(breakPoints_.begin(), breakPoints_.end(), [&](const TPSBreakPoint& p) {
    return p.row == row && p.nameHash == hash && p.fileName == fileName;
  });
}

bool ScriptDebugger::HasBreakPoint(std::string_view fileName, std::uint32_t row) const {
  return Find(fileName, row) != breakPoints_.end();
}

bool ScriptDebugger::SetBreakPoint(std::string_view fileName, std::uint32_t row) {
  if (HasBreakPoint(fileName, row)) return false;
  breakPoints_.push_back({std::string(fileName), NameHash(fileName), row});
  return true;
}

bool ScriptDebugger::ClearBreakPoint(std::string_view fileName, std::uint32_t row) {
  const auto it = Find(fileName, row);
  if (it == breakPoints_.end()) return false;
  breakPoints_.erase(it);
  return true;
}

void ScriptDebugger::SourceLine(const std::string& reported, std::uint32_t position,
                                std::uint32_t row, std::uint32_t col) {
  // Lines that report an empty file name are treated as lines of the main file, for both events
  // and breakpoint lookup.
  const std::string& fileName = reported.empty() ? mainFileName_ : reported;
  if (OnLineInfo) OnLineInfo(fileName, position, row, col);
  // A row is checked once per entry: the other instructions of the line, or a loop that
  // stays on it, do not stop again. The file counts too, so that the same row number in
  // an include file and in the main file are different lines.
  if (haveLast_ && row == lastRow_ && fileName == lastFile_) return;
  haveLast_ = true;
  lastRow_ = row;
  lastFile_ = fileName;
  if (!HasBreakPoint(fileName, row)) return;
  if (OnBreakpoint) OnBreakpoint(fileName, position, row, col);
  // The pause is requested from inside the executor's source-line callback, so the run stops in
  // its step hook and starts calling Idle.
  if (exec_) exec_->Pause();
}

// Without OnIdle the pause is resumed on the first idle call, so a breakpoint still raises
// OnBreakpoint but never blocks the run.
void ScriptDebugger::Idle() {
  if (OnIdle) {
    OnIdle();
  } else if (exec_) {
    exec_->Resume();
  }
}

}  // namespace velmora::engine
