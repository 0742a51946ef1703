// The debugging executor: TPSExec plus the compiler's debug information and, before every
// instruction, the source line the run has reached, so that a host can follow a run line
// by line, pause it inside the step hook, resume it and step over or into calls.
//
//   TPSDebugExec exec;
//   exec.LoadContainer(container);
//   exec.LoadDebugData(debugInformation);
//   exec.OnSourceLine = [](TPSDebugExec& x, const std::string& file, std::uint32_t pos,
//                          std::uint32_t row, std::uint32_t col) { ... x.Pause(); };
//   exec.OnIdleCall = [](TPSDebugExec& x) { /* process the host's events */ x.StepOver(); };
//   exec.Run();
//
// Lines are tracked while the debug switch is on and someone follows the run: a line or
// idle callback is set, or a step or pause is pending when the run starts. Otherwise no
// hook is installed and the run costs what the plain executor's does. A pause keeps the
// run inside the step hook (status Running) and calls OnIdleCall until the mode changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/executor/debuginfo.h"
#include "engine/executor/exec.h"

namespace velmora::engine {

// The executor that keeps the debug information of the loaded script.
class TPSCustomDebugExec : public TPSExec {
 public:
  // Forgets the debug information (and, in subclasses, what was tracked with it).
  virtual void ClearDebug();
  const DebugInfo& DebugData() const {
    ReadPendingDebug();
    return debug_;
  }
  bool HasDebugData() const {
    ReadPendingDebug();
    return !debug_.Empty();
  }

  // The debug switch: whether runs may track source lines. Read when a run starts.
  bool DebugEnabled() const { return debugEnabled_; }
  void SetDebugEnabled(bool on) { debugEnabled_ = on; }

  // The debug information's text as given (or as the given records stand for it), kept
  // until the next load or ClearDebug.
  const std::string& DebugText() const;

 protected:
  // Keeps the debug information's text or records; they are read on first use, which a
  // plain run or a syntax check never makes.
  void SetPendingDebug(std::string&& data);
  void SetPendingDebug(DebugRecords&& records);
  void ReadPendingDebug() const;
  // The pending text has just been read into debug_.
  virtual void DebugDataRead() {}

  DebugInfo debug_;
  bool debugEnabled_ = true;

 private:
  std::string debugText_;   // given, or made from records_ when asked for
  DebugRecords records_;
  bool hasPendingDebug_ = false;
};

enum class TDebugMode : std::uint8_t {
  dmRun = 0,       // no stepping
  dmStepOver = 1,  // pause at the next line of the remembered frame or of one outside it
  dmStepInto = 2,  // pause at the next line anywhere
  dmPaused = 3,    // the run waits inside the step hook
};

class TPSDebugExec : public TPSCustomDebugExec {
 public:
  using SourceLineEvent = std::function<void(TPSDebugExec& exec, const std::string& fileName,
                                             std::uint32_t position, std::uint32_t row,
                                             std::uint32_t col)>;
  using IdleEvent = std::function<void(TPSDebugExec& exec)>;

  // Replaces the debug information with what the string holds for the loaded container;
  // without a loaded container it only clears.
  void LoadDebugData(std::string_view data) { LoadDebugData(std::string(data)); }
  // The same, taking the text over without copying it.
  void LoadDebugData(std::string&& data);
  // The same from the compiler's records of this process.
  void LoadDebugData(DebugRecords&& records);

  void Resume() { mode_ = TDebugMode::dmRun; }
  void StepInto() { mode_ = TDebugMode::dmStepInto; }
  // Steps over calls made from the current line: remembers the current frame.
  void StepOver();
  // Pauses at the next instruction, waiting in the step hook. Without a hook or an idle
  // callback to wait in (switch off, nobody following), it is the plain executor's
  // pause: the run returns paused and the next Run resumes it.
  void Pause() override;
  TDebugMode DebugMode() const { return mode_; }

  void Clear() override;
  void Stop() override;
  void ClearDebug() override;

  // The line the run reached last, while lines are tracked: empty and zero while the
  // current procedure has no debug information.
  const std::string& CurrentFile() const { return current_ ? current_->fileName : noFile_; }
  std::uint32_t CurrentSourcePos() const { return current_ ? current_->sourcePosition : 0; }
  std::uint32_t CurrentRow() const { return current_ ? current_->row : 0; }
  std::uint32_t CurrentCol() const { return current_ ? current_->column : 0; }

  // A new source line was reached (after the stepping mode has been applied to it).
  SourceLineEvent OnSourceLine;
  // Called over and over while the mode is paused; it must process the host's events.
  IdleEvent OnIdleCall;

 protected:
  void StepHook() override;
  bool WantsStepHook() const override;
  void DebugDataRead() override;

 private:
  // The line records of one procedure, by code position.
  struct ProcLines {
    const DebugProcInfo* info = nullptr;
    std::vector<std::int32_t> recordAt;  // code position -> index in info->positions, or -1
  };
  void IndexLines();
  void ForgetTracking();
  // Drops the debug information before a load; false when no container is loaded to
  // take the new one.
  bool ForgetDebugForLoad();
  void SourceChanged();
  // Whether the run is back in the frame StepOver remembered or has left it.
  bool SteppedOver();

  std::vector<ProcLines> lines_;  // by procedure index
  const TPSInternalProcRec* cachedProc_ = nullptr;
  const ProcLines* cachedLines_ = nullptr;

  TDebugMode mode_ = TDebugMode::dmRun;
  const TPSInternalProcRec* stepOverProc_ = nullptr;
  std::int64_t stepOverBase_ = -1;

  mutable bool tracking_ = false;  // decided when the run (or a nested run) starts
  const DebugPosition* current_ = nullptr;  // into debug_
  const std::string noFile_;
};

}  // namespace velmora::engine
