// ScriptDebugger: what the debugging script component adds to a debugging executor:
// source-line events, breakpoints by file and row, and the pause and step operations
// guarded by the executor's state.
//
//   ScriptDebugger debugger(exec);            // takes over OnSourceLine and OnIdleCall
//   debugger.SetMainFileName("main.Velmora");
//   debugger.SetBreakPoint("main.Velmora", 12);
//   debugger.OnBreakpoint = [&](const std::string& file, auto pos, auto row, auto col) {...};
//   debugger.OnIdle = [&] { /* process events; the user's command calls Resume/Step... */ };
//   debugger.BeginRun();
//   exec.Run();
//
// Without OnIdle a pause ends at once, so a breakpoint never blocks a host that cannot
// wait. The guarded operations raise EScriptDebuggerError with the texts below.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/executor/debugexec.h"

namespace velmora::engine {

class EScriptDebuggerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kTextDebuggerNotRunning = "Not running";
inline constexpr std::string_view kTextDebuggerNoScript = "No script";

struct TPSBreakPoint {
  std::string fileName;
  std::uint32_t nameHash;
  std::uint32_t row;
};

class ScriptDebugger {
 public:
  using LineEvent = std::function<void(const std::string& fileName, std::uint32_t position,
                                       std::uint32_t row, std::uint32_t col)>;
  using IdleEvent = std::function<void()>;

  explicit ScriptDebugger(TPSDebugExec* exec = nullptr) { Attach(exec); }
  ~ScriptDebugger() { Attach(nullptr); }
  ScriptDebugger(const ScriptDebugger&) = delete;
  ScriptDebugger& operator=(const ScriptDebugger&) = delete;

  // Follows this executor from now on (nullptr: none); breakpoints stay.
  void Attach(TPSDebugExec* exec);
  TPSDebugExec* Exec() const { return exec_; }

  // The file that lines without a file name belong to. A new name takes over the old
  // name's breakpoints (dropping any the new name already has).
  const std::string& MainFileName() const { return mainFileName_; }
  void SetMainFileName(std::string name);

  // Call before every run: the first line of a run may hit a breakpoint on the row where
  // the previous run ended.
  void BeginRun();

  // While running, else "Not running".
  void Pause();
  void Resume();
  // While running or loaded, else "No script".
  void StepInto();
  void StepOver();

  // False when the breakpoint was already there / was not there.
  bool SetBreakPoint(std::string_view fileName, std::uint32_t row);
  bool ClearBreakPoint(std::string_view fileName, std::uint32_t row);
  bool HasBreakPoint(std::string_view fileName, std::uint32_t row) const;
  void ClearBreakPoints() { breakPoints_.clear(); }
  const std::vector<TPSBreakPoint>& BreakPoints() const { return breakPoints_; }

  IdleEvent OnIdle;
  LineEvent OnLineInfo;
  LineEvent OnBreakpoint;

 private:
  void SourceLine(const std::string& fileName, std::uint32_t position, std::uint32_t row,
                  std::uint32_t col);
  void Idle();
  std::vector<TPSBreakPoint>::const_iterator Find(std::string_view fileName,
                                                  std::uint32_t row) const;
  // The executor when it is running (or, with loadedWillDo, loaded); else raises failure.
  TPSDebugExec& Checked(std::string_view failure, bool loadedWillDo) const;

  TPSDebugExec* exec_ = nullptr;
  std::string mainFileName_;
  std::vector<TPSBreakPoint> breakPoints_;
  // The line of the previous source-line report, so a row is checked once per entry.
  std::string lastFile_;
  std::uint32_t lastRow_ = 0;
  bool haveLast_ = false;
};

}  // namespace velmora::engine
