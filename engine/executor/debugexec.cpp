#include "engine/executor/debugexec.h"

#include "engine/executor/values.h"

namespace velmora::engine {

void TPSCustomDebugExec::ClearDebug() {
  debug_ = DebugInfo{};
  std::string().swap(debugText_);
  records_ = DebugRecords{};
  hasPendingDebug_ = false;
}

void TPSCustomDebugExec::SetPendingDebug(std::string&& data) {
  debugText_ = std::move(data);
  hasPendingDebug_ = true;
}

void TPSCustomDebugExec::SetPendingDebug(DebugRecords&& records) {
  records_ = std::move(records);
  hasPendingDebug_ = true;
}

const std::string& TPSCustomDebugExec::DebugText() const {
  if (debugText_.empty() && !records_.Empty()) {
    // Made on first use like the parsed form; changes no observable state.
    const_cast<TPSCustomDebugExec&>(*this).debugText_ = records_.Text();
  }
  return debugText_;
}

void TPSCustomDebugExec::ReadPendingDebug() const {
  if (!hasPendingDebug_) return;
  // Reading on first use changes no observable state: executors are never const objects.
  auto& self = const_cast<TPSCustomDebugExec&>(*this);
  self.hasPendingDebug_ = false;
  self.debug_ = records_.Empty() ? ReadDebugInfo(debugText_, ProcCount()) : ReadDebugInfo(records_, ProcCount());
  self.DebugDataRead();
}

void TPSDebugExec::ClearDebug() {
  TPSCustomDebugExec::ClearDebug();
  lines_.clear();
  ForgetTracking();
  mode_ = TDebugMode::dmRun;
  stepOverProc_ = nullptr;
  stepOverBase_ = -1;
}

void TPSDebugExec::ForgetTracking() {
  cachedProc_ = nullptr;
  cachedLines_ = nullptr;
  current_ = nullptr;
}

void TPSDebugExec::LoadDebugData(std::string&& data) {
  if (ForgetDebugForLoad()) SetPendingDebug(std::move(data));
}

void TPSDebugExec::LoadDebugData(DebugRecords&& records) {
  if (ForgetDebugForLoad()) SetPendingDebug(std::move(records));
}

bool TPSDebugExec::ForgetDebugForLoad() {
  TPSCustomDebugExec::ClearDebug();
  lines_.clear();
  ForgetTracking();
  return Status() != TPSStatus::NotLoaded;
}

void TPSDebugExec::DebugDataRead() { IndexLines(); }

void TPSDebugExec::IndexLines() {
  lines_.assign(ProcCount(), ProcLines{});
  for (const auto& [index, info] : debug_.procs) {
    const TPSProcRec* proc = ProcAt(index);
    if (proc->isHost) continue;
    ProcLines& lines = lines_[index];
    lines.info = &info;
    // The first record of a code position wins, as a search in written order would find.
    lines.recordAt.assign(static_cast<const TPSInternalProcRec*>(proc)->code.size(), -1);
    for (std::size_t i = 0; i < info.positions.size(); ++i) {
      const std::uint32_t at = info.positions[i].codePosition;
      if (at < lines.recordAt.size() && lines.recordAt[at] < 0) {
        lines.recordAt[at] = static_cast<std::int32_t>(i);
      }
    }
  }
}

void TPSDebugExec::Clear() {
  TPSExec::Clear();
  ClearDebug();
}

void TPSDebugExec::Stop() {
  mode_ = TDebugMode::dmRun;
  TPSExec::Stop();
}

bool TPSDebugExec::WantsStepHook() const {
  tracking_ = debugEnabled_ && (OnSourceLine || OnIdleCall || mode_ != TDebugMode::dmRun);
  if (tracking_) ReadPendingDebug();
  return tracking_;
}

void TPSDebugExec::Pause() {
  const bool canWait =
      debugEnabled_ && OnIdleCall && (Status() != TPSStatus::Running || tracking_);
  if (canWait) {
    mode_ = TDebugMode::dmPaused;
  } else {
    TPSExec::Pause();
  }
}

void TPSDebugExec::StepOver() {
  stepOverProc_ = CurrentProc();
  stepOverBase_ = StackBase();
  mode_ = TDebugMode::dmStepOver;
}

void TPSDebugExec::StepHook() {
  TPSExec::StepHook();
  if (!tracking_ || Status() != TPSStatus::Running) return;

  const TPSInternalProcRec* proc = CurrentProc();
  if (proc != cachedProc_) {
    cachedProc_ = proc;
    cachedLines_ = nullptr;
    if (proc && proc->index < lines_.size() && lines_[proc->index].info) {
      cachedLines_ = &lines_[proc->index];
    }
  }
  if (cachedLines_) {
    const std::uint32_t at = CurrentPosition();
    if (at < cachedLines_->recordAt.size() && cachedLines_->recordAt[at] >= 0) {
      current_ = &cachedLines_->info->positions[cachedLines_->recordAt[at]];
      if (mode_ != TDebugMode::dmRun || OnSourceLine) SourceChanged();
    }
  } else {
    current_ = nullptr;
  }

  // A handler may replace itself (or load another script) while it runs: call a copy,
  // and wait only while this run is still on.
  while (mode_ == TDebugMode::dmPaused && OnIdleCall && Status() == TPSStatus::Running) {
    const IdleEvent idle = OnIdleCall;
    idle(*this);
  }
}

void TPSDebugExec::SourceChanged() {
  if (mode_ == TDebugMode::dmStepInto ||
      (mode_ == TDebugMode::dmStepOver && SteppedOver())) {
    mode_ = TDebugMode::dmPaused;
  }
  if (OnSourceLine) {
    // Copies: the handler may load another script, which frees the debug data.
    const SourceLineEvent handler = OnSourceLine;
    const DebugPosition line = *current_;
    handler(*this, line.fileName, line.sourcePosition, line.row, line.column);
  }
}

bool TPSDebugExec::SteppedOver() {
  // Stepped from outside any procedure (before a run): every line counts.
  if (!stepOverProc_) return true;
  std::int64_t base = StackBase();
  if (CurrentProc() == stepOverProc_ && base == stepOverBase_) return true;
  // Walk the callers' frames down to the remembered one: meeting a frame called from the
  // remembered one means the run is inside a call made by the stepped line.
  TPSStack& stack = Stack();
  while (stepOverBase_ < base) {
    Cell* cell = base < stack.Count() ? stack.At(static_cast<std::uint32_t>(base)) : nullptr;
    if (!cell || cell->code != BaseType::tcReturnAddress) {
      throw EPSException("Expected return address at stack base");
    }
    const auto caller = Load<ReturnAddress>(cell->data);
    if (caller.proc == stepOverProc_ && caller.savedBase == stepOverBase_) return false;
    base = caller.savedBase;
  }
  return true;
}

}  // namespace velmora::engine
