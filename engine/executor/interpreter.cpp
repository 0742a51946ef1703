// The run loop: executes decoded instructions, runs calls, returns and exception frames.
//
// Threaded dispatch: each handler ends by jumping straight to the next instruction's
// handler through a table of label addresses (a GNU extension, hence the pragma below,
// kept local to this file). debug_switches.h selects a portable switch instead.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "engine/common/opcodes.h"
#include "engine/executor/debug_switches.h"
#include "engine/executor/decoded.h"
#include "engine/executor/exec.h"
#include "engine/executor/fastforms.h"
#include "engine/executor/valueops.h"

#if VELMORA_THREADED_DISPATCH
#pragma GCC diagnostic ignored "-Wpedantic"
#elif defined(__GNUC__)
// The switch form keeps the handlers' labels for the fast forms' fallbacks; most go unused.
#pragma GCC diagnostic ignored "-Wunused-label"
#endif

namespace velmora::engine {

using namespace fast;

namespace {

// Ordinal test of the jump instructions: true when non-zero; -1 for a type that has none.
int OrdinalTest(ValueRef v) {
  // Signed and unsigned of one width share a case, since only zero against non-zero matters. Any
  // other type, 64-bit and floating types included, gives -1, which the member OrdinalTest turns
  // into erInvalidType.
  switch (v.type->code) {
    case BaseType::tcU8: case BaseType::tcS8: return v.data[0] != 0;
    case BaseType::tcU16: case BaseType::tcS16: return Load<std::uint16_t>(v.data) != 0;
    case BaseType::tcU32: case BaseType::tcS32: return Load<std::uint32_t>(v.data) != 0;
    default: return -1;
  }
}

}  // namespace

// Everything the run loop needs from TPSExec's private state, in one place.
struct ExecAccess {
  // The executor whose private members every method here reads and writes directly. An ExecAccess
  // is built on the stack around this reference and holds no state of its own.
  TPSExec& x;

  // A var ref's cell, or nullptr after raising erOutOfStackRange.
  Cell* VarCell(const VarRef& ref) {
    // Globals resolve to their own cell. Locals are offsets from the current frame's base: offset
    // 2 with stackBase_ 10 is cell 12. With stackBase_ at -1 (the main procedure) the unsigned sum
    // wraps, so offset 1 reaches cell 0.
    if (Cell* global = ref.global()) return global;
    const std::uint32_t index = ref.offset() + static_cast<std::uint32_t>(x.stackBase_);
    // Only the upper bound is checked; the wrap above keeps the index unsigned, so an index that
    // would be negative also fails here.
    if (index >= x.stack_.Count()) {
      Raise(erOutOfStackRange);
      return nullptr;
    }
    return x.stack_.At(index);
  }

  // Errors are raised at ip_, so a run-loop handler must store its local ip into ip_
  // (BEGIN_GENERAL) before anything here can raise.
  void Raise(std::uint8_t code, std::string param = {}) {
    x.RaiseError(code, std::move(param));
  }

  // Dereferences one level only: a pointer whose target is a pointer comes back as that inner
  // pointer. A value that is not a pointer passes through unchanged.
  bool Follow(ValueRef& v) {
    if (v.type->code != BaseType::tcPointer) return true;
    const auto p = Load<PointerValue>(v.data);
    if (!p.data || !p.type) {
      Raise(erNullPointerException);
      return false;
    }
    v = {p.data, p.type};
    return true;
  }

  // Resolves an operand to its value; false after raising the error.
  bool Resolve(const Operand& o, bool follow, ValueRef& out) {
    // A constant operand points straight at the constant's storage. Callers that must not change
    // it check OperandConst themselves, as Unary and Calc do.
    if (o.kind == OperandConst) {
      out = {o.constant->data, o.constant->type};
      return true;
    }
    Cell* cell = VarCell(o.var);
    if (!cell) return false;
    out = {cell->data, cell->type};
    // Any kind other than a plain variable selects a field or an element. The container is reached
    // through one pointer first, so a reference to a record or array can be indexed.
    if (o.kind != OperandVar) {
      if (!Follow(out)) return false;
      std::uint32_t index = o.index;
      if (o.kind == OperandVarIndexVar) {
        Cell* indexCell = VarCell(o.indexVar);
        if (!indexCell) return false;
        ValueRef iv{indexCell->data, indexCell->type};
        // An index variable may itself be a reference. A null one is a type mismatch rather than a
        // null pointer error, and a procedure pointer behind it indexes by its procedure number,
        // skipping the integer conversion.
        if (iv.type->code == BaseType::tcPointer) {
          const auto p = Load<PointerValue>(iv.data);
          if (!p.data || !p.type) {
            Raise(ErTypeMismatch);
            return false;
          }
          iv = {p.data, p.type};
          if (iv.type->code == BaseType::tcProcPtr) {
            index = static_cast<std::uint32_t>(Load<ProcPtrValue>(iv.data).procIndex);
            goto have_index;
          }
        }
        switch (iv.type->code) {
          case BaseType::tcU8: index = iv.data[0]; break;
          // Signed indexes are sign-extended and then read as unsigned, so an S8 of -1 becomes
          // 0xFFFFFFFF and fails every range check below instead of selecting a valid slot.
          case BaseType::tcS8: index = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(iv.data[0]))); break;
          case BaseType::tcU16: index = Load<std::uint16_t>(iv.data); break;
          case BaseType::tcS16: index = static_cast<std::uint32_t>(static_cast<std::int32_t>(Load<std::int16_t>(iv.data))); break;
          case BaseType::tcU32: case BaseType::tcS32: index = Load<std::uint32_t>(iv.data); break;
          default:
            Raise(ErTypeMismatch);
            return false;
        }
      }
    have_index:
      switch (out.type->code) {
        case BaseType::tcRecord:
          // A record index is the field number; its address comes from the precomputed offset
          // table.
          if (index >= out.type->fields.size()) {
            Raise(ErOutOfRange);
            return false;
          }
          out = {out.data + out.type->fieldOffsets[index], out.type->fields[index]};
          break;
        case BaseType::tcDynArray: {
          // A dynamic array value is a pointer to its representation. A null one is an empty
          // array, so any index is out of range.
          ArrRep* arr = Load<ArrRep*>(out.data);
          if (!arr || index >= arr->length) {
            Raise(ErOutOfRange);
            return false;
          }
          // Index 3 with 8-byte elements is data() + 24. The std::size_t keeps the product from
          // being computed in 32 bits.
          out = {arr->data() + std::size_t{index} * arr->element->memSize, arr->element};
          break;
        }
        case BaseType::tcStaticArray:
          if (index >= out.type->count) {
            Raise(ErOutOfRange);
            return false;
          }
          out = {out.data + std::size_t{index} * out.type->element->memSize, out.type->element};
          break;
        default:
          Raise(erInvalidType);
          return false;
      }
    }
    // follow is applied after indexing, so an element that is itself a pointer is dereferenced
    // only when the caller asks.
    return !follow || Follow(out);
  }

  // Runs a value operation, turning what it throws into the run-time error.
  template <typename F>
  bool Guarded(F&& f) {
    // Returns true only if f returned normally. Each exception caught becomes a pending error, and
    // the exception object is kept for division, math and other standard exceptions. Anything not
    // derived from std::exception propagates out.
    try {
      f();
      return true;
    } catch (const ERuntimeCode& e) {
      Raise(e.Code(), e.Param());
    } catch (const EPSException& e) {
      Raise(erCustomError, e.what());
    } catch (const EDivByZero&) {
      // x.RaiseError is called directly because Raise passes no exception object.
      x.RaiseError(ErDivideByZero, {}, std::current_exception());
    } catch (const EMathError&) {
      x.RaiseError(ErMathError, {}, std::current_exception());
    } catch (const std::bad_alloc&) {
      Raise(erOutOfMemory);
    } catch (const std::exception& e) {
      x.RaiseError(erException, e.what(), std::current_exception());
    }
    return false;
  }

  bool Push(TPSTypeRec* type) {
    // A type whose memSize is 0xFFFFFFFF is refused here. Both that and a full stack are reported
    // as erOutOfStackRange.
    if (type->memSize == 0xFFFFFFFFu || !x.stack_.Push(type)) {
      Raise(erOutOfStackRange);
      return false;
    }
    return true;
  }

  // OpPop: the top must be a value cell.
  bool Pop() {
    const std::uint32_t count = x.stack_.Count();
    // A return address is never popped this way, so a POP cannot unlink the caller's frame.
    if (count == 0 || x.stack_.At(count - 1)->type->code == BaseType::tcReturnAddress) {
      Raise(erOutOfStackRange);
      return false;
    }
    x.stack_.Pop();
    return true;
  }

  // Enters a script procedure.
  bool EnterScript(TPSInternalProcRec* callee, const Instr* resume) {
    // The return-address cell holds the caller, the resume instruction and the caller's base.
    // Return reads it back from the cell at the new base.
    if (!x.stack_.Push(x.returnAddressType_.get())) {
      Raise(erOutOfStackRange);
      return false;
    }
    StoreReturnAddress(x.stack_.Top()->data, x.currentProc_, resume,
                       static_cast<std::uint32_t>(x.stackBase_));
    // The new frame's base is the index of that return-address cell, so the callee's variable
    // offsets count from it.
    x.stackBase_ = x.stack_.Count() - 1;
    x.currentProc_ = callee;
    // Execution goes on at the callee's entry; the run loop reloads ip_ and the base after this.
    x.ip_ = EntryOf(x, *callee);
    return true;
  }

  bool Call(std::uint32_t index, const Instr* resume) {
    TPSProcRec* proc = x.procs_[index].get();
    // A script procedure only gets a frame here and the loop runs it. A host procedure runs to
    // completion inside CallHost.
    if (!proc->isHost) return EnterScript(static_cast<TPSInternalProcRec*>(proc), resume);
    x.CallHost(static_cast<TPSExternalProcRec&>(*proc));
    // After a host call the loop resumes after the call, unless an error is pending.
    x.ip_ = resume;
    return !x.errorPending_;
  }

  // OpRet. Returns after choosing the next instruction (or ending the run).
  void Return(const Instr* ret) {
    // The return is marked pending so that a finally block entered on the way out resumes it:
    // LeaveFrame jumps to pendingReturn_ when that block ends.
    x.hasPendingReturn_ = true;
    x.pendingReturn_ = ret->pos;
    // Walks this call's frames, newest first. With the current base 10, a frame with base 10 is
    // handled, while one with base 4 or -1 belongs to an outer call and stops the walk. With the
    // current base -1, a frame with base -1 is handled.
    while (!x.frames_.empty()) {
      TPSExceptionHandler& f = x.frames_.back();
      if (f.stackBase != x.stackBase_ && (f.stackBase < x.stackBase_ || f.stackBase == -1)) break;
      // Each frame's block runs with the stack cut back to its height when the frame was pushed.
      x.stack_.PopTo(f.stackCount);
      x.stackBase_ = f.stackBase;
      // While the frame still has a finally block the return waits for it. The frame stays on the
      // list so that the block's end can find it.
      if (Enter(f.finallyAt) || Enter(f.finally2At)) return;
      x.frames_.pop_back();
    }
    x.hasPendingReturn_ = false;
    // A base of -1 means the main procedure itself returned: the script is finished and the status
    // goes back to Loaded.
    if (x.stackBase_ == -1) {
      x.status_ = TPSStatus::Loaded;
      return;
    }
    const auto base = static_cast<std::uint32_t>(x.stackBase_);
    if (base >= x.stack_.Count() ||
        x.stack_.At(base)->type->code != BaseType::tcReturnAddress) {
      Raise(erOutOfStackRange);
      return;
    }
    // Drops the callee's cells above the return address, reads the address, then drops it too. The
    // stack is left as the caller had it before the call, its pushed arguments included.
    x.stack_.PopTo(base + 1);
    const auto ra = Load<ReturnAddress>(x.stack_.At(base)->data);
    x.stack_.Pop();
    x.stackBase_ = ra.savedBase;
    // A null caller marks an entry from RunProcedure, whose return address is made with
    // currentProc_ null. The run ends with the status it started with.
    if (!ra.proc) {
      x.status_ = x.runStartStatus_;
      x.currentProc_ = nullptr;
      return;
    }
    x.currentProc_ = ra.proc;
    x.ip_ = ra.resume;
  }

  // Continues at a handler block not entered yet and marks it entered; false when the
  // frame has no such block.
  bool Enter(std::uint32_t& offset) {
    // The offset is cleared before the jump, so each block runs at most once per frame, even when
    // an error is raised inside it.
    if (offset == kNoFrameOffset) return false;
    const std::uint32_t at = offset;
    offset = kNoFrameOffset;
    x.JumpTo(at);
    return true;
  }

  // Leaves the top exception frame (OpPopExcept).
  void LeaveFrame() {
    // endAt is read before pop_back, since the reference f dies with the pop.
    const std::uint32_t end = x.frames_.back().endAt;
    x.frames_.pop_back();
    // An error still recorded after the frame's blocks goes back to DispatchError for an outer
    // frame. A return that waited on a finally block goes on to its return instruction. Otherwise
    // execution continues after the whole try statement.
    if (x.lastError_ != ErNoError) {
      x.errorPending_ = true;
    } else if (x.hasPendingReturn_) {
      x.JumpTo(x.pendingReturn_);
    } else {
      x.JumpTo(end);
    }
  }

  // Moves the current error into the frame for the except block to read, and clears it.
  // kExceptRunning marks that the except block has started, so DispatchError and the end of a
  // finally block do not enter it again.
  void HandToFrame(TPSExceptionHandler& f) {
    f.exceptAt = kExceptRunning;
    f.errorCode = x.lastError_;
    f.errorParam = x.lastErrorParam_;
    f.errorObject = x.lastErrorObject_;
    f.errorProc = x.lastErrorProc_;
    f.errorPosition = x.lastErrorPosition_;
    x.lastError_ = ErNoError;
    x.lastErrorObject_ = nullptr;
  }

  void PopExcept(const Instr* ins) {
    if (x.frames_.empty()) {
      Raise(ErOutOfRange);
      return;
    }
    TPSExceptionHandler& f = x.frames_.back();
    switch (ins->sub) {
      case PopExceptTryEnd:
        // At the end of the try block the first finally block runs, if there is one not yet
        // entered.
        if (Enter(f.finallyAt)) return;
        if (f.finally2At != kNoFrameOffset) {
          // The second finally block stays set: an error raised in it enters it once more.
          f.exceptAt = kNoFrameOffset;
          x.JumpTo(f.finally2At);
          return;
        }
        LeaveFrame();
        return;
      case PopExceptFinallyEnd:
        // An error recorded when the first finally block ends goes to the except block, if there
        // is one that has not started. Otherwise the second finally block runs, or the frame is
        // left.
        if (x.lastError_ != ErNoError && f.exceptAt != kNoFrameOffset &&
            f.exceptAt != kExceptRunning) {
          const std::uint32_t at = f.exceptAt;
          HandToFrame(f);
          x.JumpTo(at);
        } else if (!Enter(f.finally2At)) {
          LeaveFrame();
        }
        return;
      case PopExceptExceptEnd:
        // At the end of the except block the error is handled. The frame takes no error into that
        // block again.
        f.exceptAt = kNoFrameOffset;
        if (!Enter(f.finally2At)) LeaveFrame();
        return;
      case PopExceptFinally2End:
        LeaveFrame();
        return;
      default:
        // An unknown sub-code changes nothing and goes on to the next instruction.
        x.ip_ = ins + 1;
        return;
    }
  }

  void PushExcept(const Instr* ins) {
    // Records where the try began: the procedure, the frame base and the stack height, which
    // DispatchError and Return restore. arg[0..3] are block offsets in the procedure; an offset
    // equal to kNoFrameOffset makes Enter skip that block.
    TPSExceptionHandler f;
    f.proc = x.currentProc_;
    f.stackBase = x.stackBase_;
    f.stackCount = x.stack_.Count();
    f.finallyAt = ins->arg[0];
    f.exceptAt = ins->arg[1];
    f.finally2At = ins->arg[2];
    f.endAt = ins->arg[3];
    x.frames_.push_back(std::move(f));
  }

  // Both pointer instructions: the operands, and the destination pointer emptied (what
  // it owned is disposed). False after raising.
  bool PointerOperands(const Instr* ins, ValueRef& dest, ValueRef& src) {
    // Neither operand is followed, so dest is the pointer variable itself rather than its target.
    if (!Resolve(ins->a, false, dest) || !Resolve(ins->b, false, src)) return false;
    if (dest.type->code != BaseType::tcPointer) {
      Raise(erInvalidOpcodeParameter);
      return false;
    }
    const auto p = Load<PointerValue>(dest.data);
    // An owned target, as SetCopyPointer makes, is disposed before the pointer is cleared. A
    // borrowed one is only forgotten.
    if (p.owns && p.data) DisposeValue(p.type, p.data);
    Store(dest.data, PointerValue{nullptr, nullptr, 0});
    return true;
  }

  void SetPointer(const Instr* ins) {
    ValueRef dest, src;
    if (!PointerOperands(ins, dest, src)) return;
    PointerValue p;
    // The new pointer borrows: a pointer source is replaced by its target, so pointers never
    // chain, and owns stays 0.
    if (src.type->code == BaseType::tcPointer) {
      const auto s = Load<PointerValue>(src.data);
      p = {s.data, s.type, 0};
    } else {
      p = {src.data, src.type, 0};
    }
    Store(dest.data, p);
  }

  void SetCopyPointer(const Instr* ins) {
    ValueRef dest, src;
    if (!PointerOperands(ins, dest, src)) return;
    if (src.type->code == BaseType::tcPointer) {
      const auto s = Load<PointerValue>(src.data);
      // A null source pointer leaves the destination null, without an error.
      if (!s.data || !s.type) return;
      src = {s.data, s.type};
    }
    // The copy lives in fresh storage that the destination owns (owns 1), so the next
    // PointerOperands on it disposes it.
    Guarded([&] {
      if (src.type->memSize == 0xFFFFFFFFu) ThrowCode(ErTypeMismatch);
      std::uint8_t* fresh = NewValue(src.type);
      CopyValue(src.type, fresh, src.data);
      Store(dest.data, PointerValue{fresh, src.type, 1});
    });
  }

  void CallVar(const Instr* ins) {
    ValueRef v;
    if (!Resolve(ins->a, true, v)) return;
    if (v.type->code != BaseType::tcProcPtr) {
      Raise(ErTypeMismatch);
      return;
    }
    const auto pp = Load<ProcPtrValue>(v.data);
    // Procedure index 0 with a code address is a host method pointer, called with its self. A
    // false result without a raised error becomes erCouldNotCallProc.
    if (pp.procIndex == 0 && pp.code) {
      bool ok = false;
      const bool done = Guarded([&] { ok = x.CallHostMethodPointer(v.type, pp.self, pp.code); });
      if (done && !ok && !x.errorPending_) Raise(erCouldNotCallProc);
      // There is no frame to return through, so on success execution moves on here.
      if (!x.errorPending_) x.ip_ = ins + 1;
      return;
    }
    // An index past the procedure table, or the main procedure itself, is refused.
    if (pp.procIndex >= x.procs_.size() || pp.procIndex == x.mainProc_) {
      Raise(erOutOfProcRange);
      return;
    }
    Call(static_cast<std::uint32_t>(pp.procIndex), ins + 1);
  }

  // A unary operator in place; a constant operand is a temporary, so nothing changes.
  template <typename F>
  void Unary(const Instr* ins, F op) {
    ValueRef v;
    // A constant resolves to its shared storage, so it is checked (not changed) and the
    // instruction does nothing more.
    if (!Resolve(ins->a, true, v) || ins->a.kind == OperandConst) return;
    bool ok = false;
    Guarded([&] { ok = op(v); });
    // op returns false for a type it does not handle, and that becomes a type mismatch. An
    // exception caught by Guarded has already raised its own error.
    if (!ok && !x.errorPending_) Raise(ErTypeMismatch);
  }

  // The ordinal test of a conditional instruction's operand: 1, 0, or -1 after raising.
  int OrdinalTest(const Instr* ins) {
    ValueRef v;
    if (!Resolve(ins->a, true, v)) return -1;
    const int test = engine::OrdinalTest(v);
    // The raise happens here, so callers only test for a negative result.
    if (test < 0) Raise(erInvalidType);
    return test;
  }

  // IFail: run-time checks of the operands decoded before the fault, then the fault.
  void Fail(const Instr* ins) {
    const Operand* ops[3] = {&ins->a, &ins->b, &ins->c};
    for (std::uint8_t i = 0; i < ins->operands; ++i) {
      ValueRef ignored;
      // Bit i of sub says whether operand i is followed: sub 0b010 follows only b. The first
      // failing check raises its own error and returns.
      if (!Resolve(*ops[i], (ins->sub >> i) & 1, ignored)) return;
    }
    // The decoded fault is raised only when every operand passed, at the position stored in
    // arg[1].
    x.RaiseAt(static_cast<std::uint8_t>(ins->arg[0]), {}, nullptr, ins->arg[1]);
  }
};

// An error reports the end of the current instruction as its position, and 0 with no instruction.
std::uint32_t TPSExecErrorPosition(const Instr* ip) { return ip ? ip->end : 0; }

void TPSExec::RaiseError(std::uint8_t code, std::string param, std::exception_ptr object) {
  // Errors raised during the run report the position of the instruction in ip_.
  RaiseAt(code, std::move(param), std::move(object), TPSExecErrorPosition(ip_));
}

void TPSExec::RaiseAt(std::uint8_t code, std::string param, std::exception_ptr object,
                      std::uint32_t position, std::int64_t proc) {
  SetError(code, std::move(param), std::move(object), proc, position);
  // The hook receives the recorded values, after SetError has stored them.
  if (OnError) {
    OnError(*this, lastError_, lastErrorParam_, lastErrorPosition_, lastErrorProc_,
            lastErrorObject_);
  }
  // Only a real error code sets errorPending_. The run loop tests that flag after general
  // handlers, so recording ErNoError does not interrupt execution.
  if (code != ErNoError) errorPending_ = true;
}

// Out of the run loop, which stays as the hot code needs it.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void TPSExec::ReturnFromPlain() {
  // Only a return that reached a script caller ends a call: one that went into a finally
  // block, to the host or into an error leaves the count high, so the form is kept.
  TPSInternalProcRec* leaving = currentProc_;
  // leaving is read first because Return sets currentProc_ to the caller.
  ExecAccess{*this}.Return(ip_);
  // Only a finished return into a still-running script ends the plain call.
  if (!errorPending_ && !hasPendingReturn_ && status_ == TPSStatus::Running) LeavePlain(*leaving);
}

// Positions are offsets within currentProc_, so callers must set the procedure first, as
// DispatchError does.
void TPSExec::JumpTo(std::uint32_t position) { ip_ = InstrAt(*this, *currentProc_, position); }

void TPSExec::DispatchError() {
  // Cleared first, so that an error raised in the block it enters is seen as new.
  errorPending_ = false;
  ExecAccess a{*this};
  while (!frames_.empty()) {
    TPSExceptionHandler& f = frames_.back();
    // The stack is cut back to the height when the try began.
    if (stack_.Count() > f.stackCount) stack_.PopTo(f.stackCount);
    // A frame with no procedure ends the unwinding. It is dropped, the base is reset to -1 and the
    // run pauses with the error left in lastError_.
    if (!f.proc) {
      frames_.pop_back();
      stackBase_ = -1;
      status_ = TPSStatus::Paused;
      return;
    }
    // The frame's procedure and base become current again, so the jump resolves in the procedure
    // that opened the try.
    currentProc_ = f.proc;
    stackBase_ = f.stackBase;
    // Order per frame: the first finally block, then the except block, then the second finally
    // block. Only a frame with none of these left is dropped.
    if (a.Enter(f.finallyAt)) return;
    if (f.exceptAt != kNoFrameOffset && f.exceptAt != kExceptRunning) {
      const std::uint32_t at = f.exceptAt;
      a.HandToFrame(f);
      JumpTo(at);
      return;
    }
    if (a.Enter(f.finally2At)) return;
    frames_.pop_back();
  }
  // No frame took the error, so the run pauses, unless no script is loaded. Run then reports
  // lastError_.
  if (status_ != TPSStatus::NotLoaded) status_ = TPSStatus::Paused;
}

bool TPSExec::CallHost(TPSExternalProcRec& proc) {
  bool ok = false;
  bool threw = true;
  try {
    // A procedure with no handler counts as a failed call.
    ok = proc.handler ? proc.handler(*this, proc, globals_, stack_) : false;
    threw = false;
  } catch (const EPSException& e) {
    // Reported where the exception says it happened, if it says.
    if (e.ProcIndex() >= 0) {
      RaiseAt(erCustomError, e.what(), nullptr, e.Position(), e.ProcIndex());
    } else {
      RaiseError(erCustomError, e.what());
    }
  } catch (const ERuntimeCode& e) {
    RaiseError(e.Code(), e.Param());
  } catch (const EDivByZero&) {
    RaiseError(ErDivideByZero, {}, std::current_exception());
  } catch (const EMathError&) {
    RaiseError(ErMathError, {}, std::current_exception());
  } catch (const std::exception& e) {
    RaiseError(erException, e.what(), std::current_exception());
  } catch (...) {
    RaiseError(erException, {}, std::current_exception());
  }
  // A false result with no exception and no raised error is reported as erCouldNotCallProc, so a
  // failed host call always records an error.
  if (!threw && !ok && !errorPending_) RaiseError(erCouldNotCallProc);
  // A handler that returned true but raised an error still counts as failed.
  return ok && !errorPending_;
}

bool TPSExec::Run() {
  // Frames are kept across a pause, so a resumed run continues the same try statements.
  if (status_ == TPSStatus::Loaded) frames_.clear();
  // The error state is reset on every Run, paused or not.
  lastError_ = ErNoError;
  lastErrorParam_.clear();
  lastErrorObject_ = nullptr;
  lastErrorProc_ = -1;
  lastErrorPosition_ = 0;
  errorPending_ = false;
  if (status_ == TPSStatus::Loaded) {
    // A missing main procedure fails without recording an error.
    if (mainProc_ == 0xFFFFFFFF || mainProc_ >= procs_.size()) return false;
    if (procs_[mainProc_]->isHost) {
      // The error is recorded for the caller but not left pending, since no loop runs to dispatch
      // it.
      RaiseError(erNoMainProc);
      errorPending_ = false;
      return false;
    }
    runStartStatus_ = TPSStatus::Loaded;
    status_ = TPSStatus::Running;
    currentProc_ = static_cast<TPSInternalProcRec*>(procs_[mainProc_].get());
    ip_ = EntryOf(*this, *currentProc_);
    // Base -1 marks the main procedure's frame, which has no return address. Return ends the run
    // when it sees it.
    stackBase_ = -1;
    hasPendingReturn_ = false;
  } else if (status_ == TPSStatus::Paused) {
    runStartStatus_ = TPSStatus::Paused;
    status_ = TPSStatus::Running;
  } else {
    return false;
  }
  RunLoop();
  // A finished script leaves an empty stack. A paused one keeps its cells for the next Run.
  if (status_ == TPSStatus::Loaded) stack_.Clear();
  return lastError_ == ErNoError;
}

bool TPSExec::RunProcedure(const std::vector<Cell*>& params, std::uint32_t procIndex) {
  if (status_ == TPSStatus::NotLoaded || procIndex >= procs_.size()) {
    RaiseError(erOutOfProcRange);
    errorPending_ = false;
    return false;
  }
  const std::uint32_t savedCount = stack_.Count();
  // Each parameter is passed by reference: a pointer cell to the caller's cell, or to the target
  // of a pointer cell. The reference never owns what it points at.
  for (Cell* param : params) {
    // A null parameter, like a full stack, undoes the pushes made so far and fails without an
    // error.
    if (!param) {
      stack_.PopTo(savedCount);
      return false;
    }
    Cell* cell = stack_.Push(pointerType_);
    if (!cell) {
      stack_.PopTo(savedCount);
      return false;
    }
    PointerValue p{param->data, param->type, 0};
    if (param->type->code == BaseType::tcPointer) {
      const auto target = Load<PointerValue>(param->data);
      p = {target.data, target.type, 0};
    }
    Store(cell->data, p);
  }
  const std::uint32_t paramCount = stack_.Count();
  // Everything the nested run changes is saved, so a call made from a host procedure during a run
  // leaves that run as it was.
  TPSInternalProcRec* savedProc = currentProc_;
  const Instr* savedIp = ip_;
  const std::int64_t savedBase = stackBase_;
  const TPSStatus savedStatus = status_;
  const TPSStatus savedStart = runStartStatus_;
  const bool savedPendingReturn = hasPendingReturn_;
  const std::uint32_t savedReturnPos = pendingReturn_;
  const bool savedFlag = jumpFlag_;
  bool ok;
  TPSProcRec* proc = procs_[procIndex].get();
  if (proc->isHost) {
    ok = CallHost(static_cast<TPSExternalProcRec&>(*proc));
    // An error from a host procedure is dispatched at once, to the frames already open.
    if (errorPending_) {
      errorPending_ = false;
      DispatchError();
    }
  } else {
    ExecAccess a{*this};
    // With currentProc_ null the return address's caller is null, which is how Return knows to end
    // this nested run.
    currentProc_ = nullptr;
    if (a.EnterScript(static_cast<TPSInternalProcRec*>(proc), nullptr)) {
      // Paused status makes Run resume at the ip_ that EnterScript set, instead of starting the
      // main procedure.
      status_ = TPSStatus::Paused;
      hasPendingReturn_ = false;
      ok = Run();
    } else {
      errorPending_ = false;
      ok = false;
    }
    // If the run stopped before the callee returned, its return address and cells still sit above
    // the parameters and are dropped here.
    if (stack_.Count() > paramCount &&
        stack_.At(paramCount)->type->code == BaseType::tcReturnAddress) {
      stack_.PopTo(paramCount + 1);
      stack_.Pop();
    }
  }
  // The parameter references go last, leaving the stack at its height on entry.
  stack_.PopTo(savedCount);
  currentProc_ = savedProc;
  ip_ = savedIp;
  stackBase_ = savedBase;
  status_ = savedStatus;
  runStartStatus_ = savedStart;
  hasPendingReturn_ = savedPendingReturn;
  pendingReturn_ = savedReturnPos;
  jumpFlag_ = savedFlag;
  return ok && lastError_ == ErNoError;
}

void TPSExec::RunLoop() {
  ExecAccess a{*this};
  // Chosen once for the whole run: a hook set during the run takes effect at the next Run.
  const bool hooked = WantsStepHook() || static_cast<bool>(OnStep);
  // The value stack's cells never move, so their base address can live in a register.
  if (!stack_.Cells() && stack_.Push(returnAddressType_.get())) stack_.Pop();
  Cell* const cells = stack_.Cells();
  // Shares the executor's state with the call-threaded forms by pointer. Only base is a copy,
  // synced around each XFn run.
  FastCtx fctx{cells, &stack_, &jumpFlag_, this, 0, &stackBase_, &currentProc_,
               &hasPendingReturn_, &frames_, pointerType_, returnAddressType_.get()};
  // Local copies of the hot state; ip_ and stackBase_ are brought up to date before
  // anything that may look at them (errors, calls, hooks) and reloaded after.
  const Instr* ip = ip_;
  // A base of -1 becomes 0xFFFFFFFF here, and the unsigned sums in varCell wrap exactly as in
  // VarCell.
  std::uint32_t base = static_cast<std::uint32_t>(stackBase_);

  // Plain variables and constants for the fast forms: value address and base type, with
  // one pointer cell followed. False sends the instruction to its general handler.
  struct Fast {
    std::uint8_t* data;
    BaseType code;
  };
  // Like VarCell but raises nothing: a cell out of range only makes the fast form give way.
  auto varCell = [&](const VarRef& ref) VELMORA_ALWAYS_INLINE -> const Cell* {
    if (Cell* global = ref.global()) return global;
    const std::uint32_t index = ref.offset() + base;
    return index < stack_.Count() ? cells + index : nullptr;
  };
  // Unlike Resolve, a pointer cell is followed before any indexing, and the cached base codes of
  // the cell and constant are read instead of the type records.
  auto fast = [&](const Operand& o, Fast& out) VELMORA_ALWAYS_INLINE -> bool {
    const Cell* c;
    if (o.kind == OperandConst) {
      out = {o.constant->data, o.constant->code};
      return true;
    }
    c = varCell(o.var);
    if (!c) return false;
    std::uint8_t* data = c->data;
    TPSTypeRec* type = c->type;
    // A null pointer gives way, so that the general handler raises the null pointer error.
    if (c->code == BaseType::tcPointer) {
      const auto* p = reinterpret_cast<const PointerValue*>(c->inl);
      if (!p->data) return false;
      data = p->data;
      type = p->type;
    }
    if (o.kind != OperandVar) {
      // An element of an array or a field of a record.
      std::uint32_t index = o.index;
      if (o.kind == OperandVarIndexVar) {
        const Cell* ic = varCell(o.indexVar);
        if (!ic) return false;
        // Only 32-bit and U8 indexes go this way. Signed bytes and 16-bit indexes take the general
        // path, which sign-extends them.
        switch (ic->code) {
          case BaseType::tcS32: case BaseType::tcU32: index = Load<std::uint32_t>(ic->data); break;
          case BaseType::tcU8: index = *ic->data; break;
          default: return false;
        }
      }
      if (!fast::IndexStep(type, data, index)) return false;
      // An element that is itself a pointer would need following; the general path does that.
      if (type->code == BaseType::tcPointer) return false;
    }
    out = {data, type->code};
    return true;
  };
  (void)varCell;
  // A comparison of two 32-bit integers into a Boolean cell; false: not this case.
  auto fastCompare = [&](const Instr* ins, bool& result) VELMORA_ALWAYS_INLINE -> bool {
    Fast d, l, r;
    // The destination must be a one-byte Boolean and both sides the same base type. Mixed types go
    // to CompareValue.
    if (!fast(ins->a, d) || !fast(ins->b, l) || !fast(ins->c, r) || d.code != BaseType::tcU8 ||
        l.code != r.code) {
      return false;
    }
    int c;
    switch (l.code) {
      // Only the sign of c is read: with l 3 and r 5, c is negative, so CmpLess, CmpLessEqual and
      // CmpNotEqual hold.
      case BaseType::tcS32: c = Three(Load<std::int32_t>(l.data), Load<std::int32_t>(r.data)); break;
      case BaseType::tcU32: c = Three(Load<std::uint32_t>(l.data), Load<std::uint32_t>(r.data)); break;
      case BaseType::tcU8: case BaseType::tcChar: c = Three(*l.data, *r.data); break;
      case BaseType::tcS8: c = Three(static_cast<std::int8_t>(*l.data), static_cast<std::int8_t>(*r.data)); break;
      case BaseType::tcU16: case BaseType::tcWideChar:
        c = Three(Load<std::uint16_t>(l.data), Load<std::uint16_t>(r.data));
        break;
      case BaseType::tcS16: c = Three(Load<std::int16_t>(l.data), Load<std::int16_t>(r.data)); break;
      case BaseType::tcS64: c = Three(Load<std::int64_t>(l.data), Load<std::int64_t>(r.data)); break;
      case BaseType::tcDouble: c = Three(Load<double>(l.data), Load<double>(r.data)); break;
      default: return false;
    }
    // Any sub-code not listed, equality included, tests c == 0.
    switch (ins->sub) {
      case CmpGreaterEqual: result = c >= 0; break;
      case CmpLessEqual: result = c <= 0; break;
      case CmpGreater: result = c > 0; break;
      case CmpLess: result = c < 0; break;
      case CmpNotEqual: result = c != 0; break;
      default: result = c == 0; break;
    }
    *d.data = result ? 1 : 0;
    return true;
  };

#if VELMORA_THREADED_DISPATCH
  // One label per internal opcode in VELMORA_INTERNAL_OPS order, so ip->op indexes the table
  // directly.
  static const void* const kPlain[] = {
#define VELMORA_LABEL(name) &&L_##name,
      VELMORA_INTERNAL_OPS(VELMORA_LABEL)
#undef VELMORA_LABEL
  };
  // With the hook, every instruction passes it first (L_Hook lets the decoder's links
  // through and takes fused instructions apart).
  static const void* const kHooked[] = {
#define VELMORA_HOOK_LABEL(name) &&L_Hook,
      VELMORA_INTERNAL_OPS(VELMORA_HOOK_LABEL)
#undef VELMORA_HOOK_LABEL
  };
  // The hooked table sends every opcode to L_Hook, so the hook costs nothing when it is off.
  const void* const* table = hooked ? kHooked : kPlain;
#define CASE(name) L_##name:
#define DISPATCH() goto* table[ip->op]
// The instruction alone, as the hook and a fused form that gives way run it.
#define DISPATCH_BASE() goto* kPlain[ip->baseOp]
#else
#define CASE(name) \
  case I##name:    \
  L_##name:
// In the switch form every dispatch goes back to the switch, where the hook is tested.
#define DISPATCH() goto dispatch
#define DISPATCH_BASE() goto run_base
#endif
#define NEXT()   \
  do {           \
    ++ip;        \
    DISPATCH();  \
  } while (0)
  // General handlers work on ip_; these bring the local state back afterwards.
#define BEGIN_GENERAL() ip_ = ip
// After a general handler, which may have called, returned or jumped.
#define RELOAD()                                      \
  do {                                                \
    ip = ip_;                                         \
    base = static_cast<std::uint32_t>(stackBase_);    \
  } while (0)
// For handlers that may change the procedure: an error unwinds, and any status other than Running
// (finished or paused) leaves the loop. Otherwise the new ip_ and base are taken up.
#define CHECK_THEN_DISPATCH()                      \
  do {                                             \
    if (errorPending_) goto on_error;              \
    if (status_ != TPSStatus::Running) return;     \
    RELOAD();                                      \
    DISPATCH();                                    \
  } while (0)
// For handlers that only go on to the next instruction; they never jump, so the locals stay valid.
#define CHECK_THEN_NEXT()              \
  do {                                 \
    if (errorPending_) goto on_error;  \
    ++ip;                              \
    DISPATCH();                        \
  } while (0)

  // Declared before the first label, so that no goto jumps past an initialization.
  const Instr* ins;
  DISPATCH();

#if !VELMORA_THREADED_DISPATCH
dispatch:
  // Link instructions skip the hook test, as L_Hook would only pass them on.
  if (hooked && ip->op != ILink) goto L_Hook;
  switch (ip->op) {
#endif

  CASE(Link) {
    // Decoder links do no work of their own; they only redirect to the next real instruction.
    ip = ip->jump;
    DISPATCH();
  }
  CASE(OutOfRange) {
    BEGIN_GENERAL();
    // Raised at the instruction's own pos rather than its end.
    RaiseAt(ErOutOfRange, {}, nullptr, ip->pos);
    goto on_error;
  }
  CASE(Fail) {
    BEGIN_GENERAL();
    a.Fail(ip);
    goto on_error;
  }
  CASE(Nop) { NEXT(); }
  CASE(HotJump) {
    // A loop's back edge while the procedure runs plain; a hot loop fuses it in place.
    ip = CountBackJump(*this, *currentProc_, ip);
    // The instruction found runs by its base opcode and skips the hook for that one dispatch.
    DISPATCH_BASE();
  }
  CASE(Window) {
    // Maps the instruction's pos back to the decoded instruction in the current procedure and
    // continues there.
    ip = InstrAt(*this, *currentProc_, ip->pos);
    DISPATCH();
  }

  CASE(Assign) {
    BEGIN_GENERAL();
    ins = ip;
    ValueRef d, s;
    // Both sides are followed, so an assignment to a reference writes through it to its target.
    if (a.Resolve(ins->a, true, d) && a.Resolve(ins->b, true, s)) {
      a.Guarded([&] { AssignValue(this, d, s); });
    }
    CHECK_THEN_NEXT();
  }
  CASE(AssignFast) {
    Fast d, s;
    // Only when both sides have the same base type: the raw bytes are copied by width, so a Double
    // copies 8. Strings, records and mixed types go to AssignValue.
    if (fast(ip->a, d) && fast(ip->b, s) && d.code == s.code) {
      switch (d.code) {
        case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcChar:
          *d.data = *s.data;
          NEXT();
        case BaseType::tcU16: case BaseType::tcS16: case BaseType::tcWideChar:
          std::memcpy(d.data, s.data, 2);
          NEXT();
        case BaseType::tcU32: case BaseType::tcS32: case BaseType::tcSingle:
          std::memcpy(d.data, s.data, 4);
          NEXT();
        case BaseType::tcDouble: case BaseType::tcS64: case BaseType::tcCurrency:
          std::memcpy(d.data, s.data, 8);
          NEXT();
        case BaseType::tcExtended:
          std::memcpy(d.data, s.data, 16);
          NEXT();
        default:
          break;
      }
    }
    goto L_Assign;
  }
  CASE(Calc) {
    BEGIN_GENERAL();
    ins = ip;
    ValueRef d, s;
    if (a.Resolve(ins->a, true, d) && a.Resolve(ins->b, true, s)) {
      // Checked before anything changes: sub-codes past kMaxCalcOperator are invalid.
      if (ins->sub > kMaxCalcOperator) {
        a.Raise(erInvalidOpcodeParameter);
      } else if (ins->a.kind == OperandConst) {
        // A constant destination is a temporary in the stream's terms: work on a copy.
        a.Guarded([&] {
          // The copy is disposed whether CalcValue throws or not, and the result is dropped. The
          // constant stays as decoded while errors are still raised.
          std::uint8_t* fresh = NewValue(d.type);
          CopyValue(d.type, fresh, d.data);
          try {
            CalcValue(*this, ins->sub, ValueRef{fresh, d.type}, s);
          } catch (...) {
            DisposeValue(d.type, fresh);
            throw;
          }
          DisposeValue(d.type, fresh);
        });
      } else {
        a.Guarded([&] { CalcValue(*this, ins->sub, d, s); });
      }
    }
    CHECK_THEN_NEXT();
  }
  CASE(CalcFast) {
    Fast d, s;
    if (!fast(ip->a, d) || !fast(ip->b, s)) goto L_Calc;
    // Both S32 and U32 compute in unsigned arithmetic, whose wrap is defined: 0x7FFFFFFF + 1
    // stores 0x80000000.
    if (d.code == s.code && (d.code == BaseType::tcS32 || d.code == BaseType::tcU32)) {
      const std::uint32_t l = Load<std::uint32_t>(d.data);
      const std::uint32_t r = Load<std::uint32_t>(s.data);
      std::uint32_t result;
      switch (ip->sub) {
        case CalcAdd: result = l + r; break;
        case CalcSub: result = l - r; break;
        case CalcMul: result = l * r; break;
        case CalcAnd: result = l & r; break;
        case CalcOr: result = l | r; break;
        case CalcXor: result = l ^ r; break;
        case CalcDiv: case CalcMod:
          if (r == 0) goto L_Calc;
          if (d.code == BaseType::tcS32) {
            const auto sl = static_cast<std::int32_t>(l), sr = static_cast<std::int32_t>(r);
            // A divisor of -1 is done by negation: INT32_MIN / -1 would overflow in C++, whereas
            // 0u - 0x80000000 gives 0x80000000. Any remainder by -1 is 0.
            if (sr == -1) {
              result = ip->sub == CalcDiv ? 0u - l : 0u;
            } else {
              result = static_cast<std::uint32_t>(ip->sub == CalcDiv ? sl / sr : sl % sr);
            }
          } else {
            result = ip->sub == CalcDiv ? l / r : l % r;
          }
          break;
        default: goto L_Calc;
      }
      Store(d.data, result);
      NEXT();
    }
    // Sub-codes up to CalcDiv only; the default case below is division.
    if (d.code == s.code && d.code == BaseType::tcDouble && ip->sub <= CalcDiv) {
      // In extended precision, rounded once to double, as the general path computes.
      const long double l = Load<double>(d.data), r = Load<double>(s.data);
      long double result;
      switch (ip->sub) {
        case CalcAdd: result = l + r; break;
        case CalcSub: result = l - r; break;
        case CalcMul: result = l * r; break;
        default:
          // Division by zero takes the general path, which raises it.
          if (r == 0) goto L_Calc;
          result = l / r;
          break;
      }
      const double rounded = static_cast<double>(result);
      if (!std::isfinite(rounded)) goto L_Calc;  // overflow and NaN raise there
      Store(d.data, rounded);
      NEXT();
    }
    // 64-bit add, subtract and multiply in unsigned arithmetic, which wraps instead of
    // overflowing.
    if (d.code == s.code && d.code == BaseType::tcS64 && ip->sub <= CalcMul) {
      const auto l = Load<std::uint64_t>(d.data), r = Load<std::uint64_t>(s.data);
      Store(d.data, ip->sub == CalcAdd ? l + r : ip->sub == CalcSub ? l - r : l * r);
      NEXT();
    }
    if (ip->sub == CalcAdd && d.code == BaseType::tcAnsiString &&
        (s.code == BaseType::tcAnsiString || s.code == BaseType::tcChar)) {
      // Appends in place when the string is unshared and has room.
      AnsiRep* rep = Load<AnsiRep*>(d.data);
      // A Char operand is its single byte.
      const std::string_view tail = s.code == BaseType::tcChar
                                        ? std::string_view(reinterpret_cast<const char*>(s.data), 1)
                                        : StrView(Load<AnsiRep*>(s.data));
      try {
        // StrAppend may replace rep, so the possibly new representation is stored back. Only an
        // allocation failure is caught here.
        StrAppend(rep, tail);
      } catch (const std::bad_alloc&) {
        BEGIN_GENERAL();
        a.Raise(erOutOfMemory);
        goto on_error;
      }
      Store(d.data, rep);
      NEXT();
    }
    goto L_Calc;
  }
  CASE(Compare) {
    BEGIN_GENERAL();
    ins = ip;
    ValueRef d, l, r;
    if (a.Resolve(ins->a, true, d) && a.Resolve(ins->b, true, l) && a.Resolve(ins->c, true, r)) {
      if (ins->sub > kMaxCompareOperator) {
        a.Raise(erInvalidOpcodeParameter);
      } else {
        a.Guarded([&] { CompareValue(*this, ins->sub, d, l, r); });
      }
    }
    CHECK_THEN_NEXT();
  }
  CASE(CompareFast) {
    bool result;
    // On success the Boolean is written and the next instruction follows; otherwise the general
    // compare runs.
    if (fastCompare(ip, result)) NEXT();
    goto L_Compare;
  }
  CASE(CompareJumpFast) {
    bool result;
    if (fastCompare(ip, result)) {
      // The jump target is the next instruction's (ip[1].jump). When the result equals arg[0] != 0
      // it jumps there; otherwise it skips both. With arg[0] 0, a false result jumps.
      ip = result == (ip->arg[0] != 0) ? ip[1].jump : ip + 2;
      DISPATCH();
    }
    // Gives way to CompareFast, which in turn gives way to Compare.
    goto L_CompareFast;
  }
  CASE(Push) {
    BEGIN_GENERAL();
    ins = ip;
    ValueRef s;
    // The new cell takes the source's type, and the value is assigned into it as Assign would.
    if (a.Resolve(ins->a, true, s) && a.Push(s.type)) {
      Cell* cell = stack_.Top();
      a.Guarded([&] { AssignValue(this, ValueRef{cell->data, cell->type}, s); });
    }
    CHECK_THEN_NEXT();
  }
  CASE(PushVarFast) {
    Fast target;
    // The target's type record is needed too: only plain variables take this path.
    if (ip->a.kind == OperandVar) {
      if (const Cell* c = varCell(ip->a.var)) {
        // Pushes a reference: to the cell itself, or, for a pointer cell, to its target, never
        // owning it.
        PointerValue p{c->data, c->type, 0};
        if (c->code == BaseType::tcPointer) {
          p = *reinterpret_cast<const PointerValue*>(c->inl);
          p.owns = 0;
        }
        // A null target or a full stack gives way to PushVar, which raises.
        if (p.data) {
          if (Cell* cell = stack_.Push(pointerType_)) {
            std::memcpy(cell->inl, &p, sizeof(p));
            NEXT();
          }
        }
      }
    }
    (void)target;
    goto L_PushVar;
  }
  CASE(PushVar) {
    BEGIN_GENERAL();
    ins = ip;
    ValueRef s;
    if (a.Resolve(ins->a, true, s) && a.Push(pointerType_)) {
      Store(stack_.Top()->data, PointerValue{s.data, s.type, 0});
    }
    CHECK_THEN_NEXT();
  }
  CASE(PushType) {
    BEGIN_GENERAL();
    // Pushes a fresh cell of types_[arg[0]], with Push's checks for size and room.
    a.Push(types_[ip->arg[0]].get());
    CHECK_THEN_NEXT();
  }
  CASE(PushTypeSmall) {
    if (stack_.Push(types_[ip->arg[0]].get())) NEXT();
    goto L_PushType;
  }
  CASE(Pop) {
    const std::uint32_t count = stack_.Count();
    if (count != 0) {
      Cell* top = cells + count - 1;
      // A borrowed reference is dropped without disposal. Any other value cell is popped normally,
      // and a return address or an empty stack goes to Pop.
      if (top->code == BaseType::tcPointer && !reinterpret_cast<PointerValue*>(top->inl)->owns) {
        stack_.DropTop();
        NEXT();
      }
      if (top->code != BaseType::tcReturnAddress) {
        stack_.Pop();
        NEXT();
      }
    }
    BEGIN_GENERAL();
    a.Pop();
    // Pop raises in every case that reaches it, so the loop always goes to the error path here.
    goto on_error;
  }
  CASE(PopGoto) {
    BEGIN_GENERAL();
    ins = ip;
    if (!a.Pop()) goto on_error;
    ip = ins->jump;
    DISPATCH();
  }
  CASE(Pop2Goto) {
    BEGIN_GENERAL();
    ins = ip;
    if (!a.Pop() || !a.Pop()) goto on_error;
    ip = ins->jump;
    DISPATCH();
  }
  CASE(Goto) {
    ip = ip->jump;
    DISPATCH();
  }
  CASE(CondGoto) {
    BEGIN_GENERAL();
    ins = ip;
    if (const int test = a.OrdinalTest(ins); test >= 0) {
      // Test 1 jumps and 0 falls through; -1 has raised already.
      ip = test ? ins->jump : ins + 1;
      DISPATCH();
    }
    goto on_error;
  }
  CASE(CondNotGoto) {
    BEGIN_GENERAL();
    ins = ip;
    if (const int test = a.OrdinalTest(ins); test >= 0) {
      ip = test ? ins + 1 : ins->jump;
      DISPATCH();
    }
    goto on_error;
  }
  CASE(CondGotoU8) {
    Fast v;
    // A byte-sized Boolean is read directly. Other types use the general test, which also raises
    // for types that are not ordinal.
    if (fast(ip->a, v) && (v.code == BaseType::tcU8 || v.code == BaseType::tcS8)) {
      ip = *v.data ? ip->jump : ip + 1;
      DISPATCH();
    }
    goto L_CondGoto;
  }
  CASE(CondNotGotoU8) {
    Fast v;
    if (fast(ip->a, v) && (v.code == BaseType::tcU8 || v.code == BaseType::tcS8)) {
      ip = *v.data ? ip + 1 : ip->jump;
      DISPATCH();
    }
    goto L_CondNotGoto;
  }
  CASE(SetFlag) {
    BEGIN_GENERAL();
    ins = ip;
    if (const int test = a.OrdinalTest(ins); test >= 0) {
      // A non-zero sub inverts the test. jumpFlag_ holds whether the later FlagGoto jumps.
      jumpFlag_ = ins->sub ? !test : test;
      NEXT();
    }
    goto on_error;
  }
  CASE(SetFlagU8) {
    Fast v;
    if (fast(ip->a, v) && (v.code == BaseType::tcU8 || v.code == BaseType::tcS8)) {
      // The two != form an exclusive or: with sub 1, a true Boolean clears the flag.
      jumpFlag_ = (*v.data != 0) != (ip->sub != 0);
      NEXT();
    }
    goto L_SetFlag;
  }
  CASE(FlagGoto) {
    // Reads the flag set by an earlier SetFlag or fused compare.
    ip = jumpFlag_ ? ip->jump : ip + 1;
    DISPATCH();
  }
  CASE(Call) {
    BEGIN_GENERAL();
    // CHECK_THEN_DISPATCH then takes ip_ from Call: the callee's entry, or the instruction after a
    // host call.
    a.Call(ip->arg[0], ip + 1);
    CHECK_THEN_DISPATCH();
  }
  CASE(CallIncDec) {
    // Inc(x) or Dec(x) of an Integer variable in place: the variable's reference on top.
    const std::uint32_t count = stack_.Count();
    if (count >= 1 && cells[count - 1].code == BaseType::tcPointer) {
      const auto* p = reinterpret_cast<const PointerValue*>(cells[count - 1].inl);
      if (p->data && (p->type->code == BaseType::tcS32 || p->type->code == BaseType::tcU32)) {
        // data1 of the built-in's record chooses increment (non-zero) or decrement. Adding
        // 0xFFFFFFFF subtracts 1 modulo 2^32, so 0 becomes 0xFFFFFFFF.
        const bool inc = static_cast<const TPSExternalProcRec*>(procs_[ip->arg[0]].get())->data1;
        Store(p->data, Load<std::uint32_t>(p->data) + (inc ? 1u : 0xFFFFFFFFu));
        NEXT();
      }
    }
    goto L_Call;
  }
  CASE(CallStrGet) {
    // s[i] on an 8-bit string variable, the built-in "STRGET" done in place: the result
    // reference on top, the string reference below it, the index below that.
    const std::uint32_t count = stack_.Count();
    if (count >= 3) {
      const Cell* result = cells + count - 1;
      const Cell* text = cells + count - 2;
      const Cell* index = cells + count - 3;
      if (result->code == BaseType::tcPointer && text->code == BaseType::tcPointer &&
          index->code == BaseType::tcS32) {
        const auto* r = reinterpret_cast<const PointerValue*>(result->inl);
        const auto* t = reinterpret_cast<const PointerValue*>(text->inl);
        if (r->data && t->data && r->type->code == BaseType::tcChar && IsAnsiCode(t->type->code)) {
          const AnsiRep* rep = Load<AnsiRep*>(t->data);
          const std::int32_t i = Load<std::int32_t>(index->data);
          // Indexes are 1-based: i 1 reads chars()[0]. An i below 1 or past the length goes to the
          // general call.
          if (rep && i >= 1 && static_cast<std::uint32_t>(i) <= rep->length) {
            *r->data = static_cast<std::uint8_t>(rep->chars()[i - 1]);
            NEXT();
          }
        }
      }
    }
    goto L_Call;
  }
  CASE(CallScript) {
    BEGIN_GENERAL();
    // A script call by index. EnterScript sets ip_ and stackBase_, and RELOAD takes them up.
    if (!a.EnterScript(static_cast<TPSInternalProcRec*>(procs_[ip->arg[0]].get()), ip + 1)) {
      goto on_error;
    }
    RELOAD();
    DISPATCH();
  }
  CASE(CallVar) {
    BEGIN_GENERAL();
    a.CallVar(ip);
    CHECK_THEN_DISPATCH();
  }
  // The fast return needs a frame base other than -1, the newest try frame belonging to an outer
  // call (its base is lower), and a return address at the base.
  CASE(Ret) {
    // The common return: no frame of this call is open and a script called.
    if (base != 0xFFFFFFFFu &&
        (frames_.empty() || frames_.back().stackBase < static_cast<std::int64_t>(base)) &&
        base < stack_.Count() && cells[base].code == BaseType::tcReturnAddress) {
      // Drops the callee's cells above the return address.
      if (stack_.Count() > base + 1) stack_.PopTo(base + 1);
      const std::uint8_t* ra = cells[base].inl;
      // A null caller (an entry from RunProcedure) takes the general Return, which ends the nested
      // run.
      if (auto* proc = Load<TPSInternalProcRec*>(ra)) {
        stack_.DropTop();
        hasPendingReturn_ = false;
        currentProc_ = proc;
        // The caller's base and resume instruction come from the return address; both ip and
        // stackBase_ are set, so nothing needs reloading.
        base = Load<std::uint32_t>(ra + offsetof(ReturnAddress, savedBase));
        stackBase_ = static_cast<std::int32_t>(base);
        ip = Load<const Instr*>(ra + offsetof(ReturnAddress, resume));
        DISPATCH();
      }
    }
    BEGIN_GENERAL();
    a.Return(ip);
    CHECK_THEN_DISPATCH();
  }
  CASE(PushExcept) {
    BEGIN_GENERAL();
    a.PushExcept(ip);
    // Pushing a frame never jumps or raises here, so the next instruction follows directly.
    NEXT();
  }
  CASE(PopExcept) {
    BEGIN_GENERAL();
    // PopExcept chooses the next instruction itself through JumpTo or LeaveFrame.
    a.PopExcept(ip);
    CHECK_THEN_DISPATCH();
  }
  CASE(SetPointer) {
    BEGIN_GENERAL();
    a.SetPointer(ip);
    CHECK_THEN_NEXT();
  }
  CASE(SetCopyPointer) {
    BEGIN_GENERAL();
    a.SetCopyPointer(ip);
    CHECK_THEN_NEXT();
  }
  CASE(BoolNot) {
    // Constants are skipped, as in Unary. A Boolean byte is flipped: any non-zero becomes 0 and 0
    // becomes 1.
    if (Fast v; ip->a.kind != OperandConst && fast(ip->a, v) && v.code == BaseType::tcU8) {
      *v.data = *v.data == 0 ? 1 : 0;
      NEXT();
    }
    BEGIN_GENERAL();
    a.Unary(ip, BoolNotValue);
    CHECK_THEN_NEXT();
  }
  CASE(Neg) {
    BEGIN_GENERAL();
    a.Unary(ip, NegValue);
    CHECK_THEN_NEXT();
  }
  CASE(IntNot) {
    BEGIN_GENERAL();
    a.Unary(ip, IntNotValue);
    CHECK_THEN_NEXT();
  }
  CASE(Inc) {
    BEGIN_GENERAL();
    a.Unary(ip, [](ValueRef v) { return IncDecValue(v, 1); });
    CHECK_THEN_NEXT();
  }
  CASE(Dec) {
    BEGIN_GENERAL();
    a.Unary(ip, [](ValueRef v) { return IncDecValue(v, -1); });
    CHECK_THEN_NEXT();
  }
  CASE(IncInt32) {
    Fast v;
    // Wraps at 32 bits: 0xFFFFFFFF + 1 stores 0.
    if (fast(ip->a, v) && (v.code == BaseType::tcS32 || v.code == BaseType::tcU32)) {
      Store(v.data, Load<std::uint32_t>(v.data) + 1u);
      NEXT();
    }
    goto L_Inc;
  }
  CASE(DecInt32) {
    Fast v;
    if (fast(ip->a, v) && (v.code == BaseType::tcS32 || v.code == BaseType::tcU32)) {
      Store(v.data, Load<std::uint32_t>(v.data) - 1u);
      NEXT();
    }
    goto L_Dec;
  }


  // ------------------------------------------------------------------- fused forms
  // Each checks what its instructions would check before it changes anything; where a
  // check fails it runs its first instruction alone (DISPATCH_BASE).
  CASE(XPushTypes) {
    const FastArgs& f = *ip->fx;
    // Room is checked for all pushes at once, so the form either pushes every cell or runs only
    // its first push the general way.
    if (stack_.Count() + f.pushes > stack_.Capacity()) DISPATCH_BASE();
    for (std::uint8_t i = 0; i < f.pushes; ++i) stack_.PushInline(f.pushType[i]);
    ip = f.next;
    DISPATCH();
  }
  CASE(XPops) {
    const std::uint32_t count = stack_.Count();
    // When the recorded codes match the top cells, all the pops are dropped at once.
    if (ip->fx->popCodes[0] != 0xFF && PlainPops(*ip->fx, cells, count, ip->fx->pops)) {
      stack_.Drop(ip->fx->pops);
      ip = ip->fx->next;
      DISPATCH();
    }
    // Otherwise n counts the POPs that can drop in place, one cell each. With span 3 and the third
    // cell not droppable, two are dropped and execution continues at the third POP.
    std::uint32_t n = 0;
    while (n < ip->span && CanDrop(cells, count - n, 1)) ++n;
    if (n == 0) DISPATCH_BASE();
    DropCells(stack_, cells, n);
    ip += n;
    DISPATCH();
  }
  CASE(XAssign) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    // A form that pushes needs room and a stack at exactly the height the decoder expected, base +
    // topSlot.
    if (f.pushes && (count >= stack_.Capacity() || base + f.topSlot != count)) DISPATCH_BASE();
    std::uint8_t* d = FastValue(f.d, cells, base, count);
    const std::uint8_t* src = FastValue(f.l, cells, base, count);
    // drops is the net number of cells removed, pops less pushes.
    const std::uint32_t drops = f.pops - f.pushes;
    if (!d || !src || (drops && !CanDrop(cells, count, drops))) DISPATCH_BASE();
    FastAssign(d, f.d.code, src, f.l.code);
    if (drops) DropCells(stack_, cells, drops);
    ip = f.next;
    DISPATCH();
  }
  CASE(XCalc) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    if (f.pushes && (count >= stack_.Capacity() || base + f.topSlot != count)) DISPATCH_BASE();
    std::uint8_t* d = FastValue(f.d, cells, base, count);
    const std::uint8_t* src = f.op == 0xFF ? d : FastValue(f.l, cells, base, count);
    const std::uint32_t drops = f.pops - f.pushes;
    if (!d || !src || (drops && !CanDrop(cells, count, drops))) DISPATCH_BASE();
    // A refusal here runs the first instruction alone; nothing above has changed any state.
    if (!FastCalc(f.op, d, f.d.code, src, f.l.code)) DISPATCH_BASE();
    if (drops) DropCells(stack_, cells, drops);
    ip = f.next;
    DISPATCH();
  }
  CASE(XIncDec) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    if (f.pushes && (count >= stack_.Capacity() || base + f.topSlot != count)) DISPATCH_BASE();
    std::uint8_t* d = FastValue(f.d, cells, base, count);
    const std::uint32_t drops = f.pops - f.pushes;
    if (!d || (drops && !CanDrop(cells, count, drops))) DISPATCH_BASE();
    // Adding 0xFFFFFFFF subtracts 1 modulo 2^32.
    Store(d, Load<std::uint32_t>(d) + (f.op == CalcAdd ? 1u : 0xFFFFFFFFu));
    if (drops) DropCells(stack_, cells, drops);
    ip = f.next;
    DISPATCH();
  }
  CASE(XPushCalc) {
    // The pushed cells are made last, so the checks before see the stack unchanged.
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    // Needs room for the pushes plus f.vptr more cells, and the stack at the height where the last
    // push lands on topSlot: base + topSlot + 1 equals the height after the pushes.
    if (count + f.pushes + f.vptr > stack_.Capacity() || base + f.topSlot + 1 != count + f.pushes) {
      DISPATCH_BASE();
    }
    const std::uint8_t* src = FastValue(f.l, cells, base, count);
    if (!src) DISPATCH_BASE();
    const std::uint8_t* operands[3];
    for (std::uint8_t i = 0; i < f.steps; ++i) {
      operands[i] = FastValue(f.step[i].src, cells, base, count);
      if (!operands[i]) DISPATCH_BASE();
    }
    // The value is built in a zeroed 16-byte buffer, then copied whole into the last pushed cell's
    // inline storage.
    alignas(16) std::uint8_t value[16] = {};
    FastAssign(value, f.d.code, src, f.l.code);
    for (std::uint8_t i = 0; i < f.steps; ++i) {
      if (!FastCalc(f.step[i].op, value, f.d.code, operands[i], f.step[i].src.code)) DISPATCH_BASE();
    }
    Cell* cell = nullptr;
    for (std::uint8_t i = 0; i < f.pushes; ++i) cell = stack_.PushInline(f.pushType[i]);
    std::memcpy(cell->inl, value, sizeof(value));
    ip = f.next;
    DISPATCH();
  }
  CASE(XCmpBranch) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    if (count + f.pushes > stack_.Capacity() || base + f.topSlot != count) DISPATCH_BASE();
    const std::uint8_t* l = FastValue(f.l, cells, base, count);
    const std::uint8_t* r = FastValue(f.r, cells, base, count);
    if (!l || !r) DISPATCH_BASE();
    // The result is stored in jumpFlag_ as well as deciding the branch, as the separate
    // instructions would leave it.
    jumpFlag_ = Holds(f.op, FastCompare(l, f.l.code, r, f.r.code)) != (f.invert != 0);
    ip = jumpFlag_ ? f.target : f.next;
    DISPATCH();
  }
  CASE(XBoolBranch) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    if (count >= stack_.Capacity() || base + f.topSlot != count) DISPATCH_BASE();
    const std::uint8_t* v = FastValue(f.l, cells, base, count);
    if (!v) DISPATCH_BASE();
    jumpFlag_ = (*v != 0) != (f.invert != 0);
    ip = jumpFlag_ ? f.target : f.next;
    DISPATCH();
  }
  CASE(XCmpJump) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    const std::uint8_t* l = FastValue(f.l, cells, base, count);
    const std::uint8_t* r = FastValue(f.r, cells, base, count);
    std::uint8_t* flag = FastValue(f.step[0].src, cells, base, count);
    if (!l || !r || !flag) DISPATCH_BASE();
    // The Boolean is written to the flag variable as the compare would write it. invert flips only
    // the jump, not the stored value.
    const bool result = Holds(f.step[0].op, FastCompare(l, f.l.code, r, f.r.code));
    *flag = result ? 1 : 0;
    ip = result != (f.invert != 0) ? f.target : f.next;
    DISPATCH();
  }
  CASE(XStepJump) {
    // The step first: the compare's operands may index by the stepped variable. Should
    // they fail their checks, the GOTO and the compare run the general way.
    const FastArgs& f = *ip->fx;
    std::uint32_t count = stack_.Count();
    std::uint8_t* d = FastValue(f.d, cells, base, count);
    const std::uint8_t* by = f.steps ? FastValue(f.step[1].src, cells, base, count) : nullptr;
    if (!d || (f.steps && !by)) DISPATCH_BASE();
    const std::uint32_t step = f.steps ? Load<std::uint32_t>(by) : 1u;
    Store(d, f.op == CalcAdd ? Load<std::uint32_t>(d) + step : Load<std::uint32_t>(d) - step);
    const std::uint8_t* l = FastValue(f.l, cells, base, count);
    const std::uint8_t* r = FastValue(f.r, cells, base, count);
    std::uint8_t* flag = FastValue(f.step[0].src, cells, base, count);
    // The step is already stored, so giving way must not repeat it: ip + 1 continues at the
    // instruction after the step.
    if (!l || !r || !flag) {
      ++ip;
      DISPATCH();
    }
    const bool result = Holds(f.step[0].op, FastCompare(l, f.l.code, r, f.r.code));
    *flag = result ? 1 : 0;
    ip = result != (f.invert != 0) ? f.target : f.loop + 2;
    DISPATCH();
  }
  CASE(XPushPtr) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    if (count >= stack_.Capacity() || base + f.topSlot != count) DISPATCH_BASE();
    const TPSTypeRec* type = f.l.valueType;
    // A typed path carries its type in f.l; for the others FastPath reports the type.
    std::uint8_t* target = f.l.typed ? TypedPath(f.l, cells, base, count)
                                     : FastPath(f.l, cells, base, count, false, &type);
    if (!target) DISPATCH_BASE();
    PointerValue p{target, const_cast<TPSTypeRec*>(type), 0};
    // A reference to a pointer refers to its target instead, as PushVar does.
    if (type->code == BT::tcPointer) {
      const auto* q = reinterpret_cast<const PointerValue*>(target);
      p = {q->data, q->type, 0};
    }
    Cell* cell = stack_.PushInline(f.pushType[0]);
    std::memcpy(cell->inl, &p, sizeof(p));
    ip = f.next;
    DISPATCH();
  }
  CASE(XPushVarCall) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    // Room for both cells is checked before either is pushed.
    if (count + 2 > stack_.Capacity()) DISPATCH_BASE();
    const Cell* c;
    if (f.l.fixed) {
      c = reinterpret_cast<const Cell*>(f.l.data);
    } else {
      const std::uint32_t index = f.l.slot + base;
      if (index >= count) DISPATCH_BASE();
      c = cells + index;
    }
    PointerValue p{c->data, c->type, 0};
    if (c->code == BT::tcPointer) {
      p = *reinterpret_cast<const PointerValue*>(c->inl);
      p.owns = 0;
    }
    if (!p.data) DISPATCH_BASE();
    std::memcpy(stack_.PushInline(pointerType_)->inl, &p, sizeof(p));
    // Resumes at ip + 2, past the PUSHVAR and the call this form stands for.
    StoreReturnAddress(stack_.PushInline(returnAddressType_.get())->inl, currentProc_, ip + 2, base);
    // The callee's base is the return-address cell, at count + 1 after the reference at count.
    base = count + 1;
    stackBase_ = base;
    currentProc_ = f.callee;
    ip = EntryOf(*this, *f.callee);
    DISPATCH();
  }
  // A chain on one 32-bit integer or Double destination: each step's operand is found
  // after the step before has been stored (an index may depend on it); a step that cannot
  // go this way continues at its own instruction.
#define CHAIN_HANDLER(NAME, APPLY)                                                      \
  CASE(NAME) {                                                                          \
    const FastArgs& f = *ip->fx;                                                        \
    const std::uint32_t count = stack_.Count();                                         \
    if (f.pushes && (count >= stack_.Capacity() || base + f.topSlot != count)) DISPATCH_BASE(); \
    std::uint8_t* d = FastValue(f.d, cells, base, count);                               \
    const std::uint32_t drops = f.pops - f.pushes;                                      \
    if (!d || (drops && !CanDrop(cells, count, drops))) DISPATCH_BASE();                \
    for (std::uint8_t i = 0; i < f.steps; ++i) {                                        \
      const std::uint8_t* src = FastValue(f.step[i].src, cells, base, count);           \
      if (!src || !APPLY(f.step[i].op, d, f.d.code, src, f.step[i].src.code)) {         \
        if (i == 0) DISPATCH_BASE();                                                    \
        ip += i;                                                                        \
        DISPATCH();                                                                     \
      }                                                                                 \
    }                                                                                   \
    if (drops) DropCells(stack_, cells, drops);                                         \
    ip = f.next;                                                                        \
    DISPATCH();                                                                         \
  }
  // Expanded once for 32-bit integer chains and once for Double chains; they differ only in the
  // step function.
  CHAIN_HANDLER(XChainI32, ChainStepI32)
  CHAIN_HANDLER(XChainD, ChainStepD)
#undef CHAIN_HANDLER
  CASE(XCmpBranchI32) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    if (count >= stack_.Capacity() || base + f.topSlot != count) DISPATCH_BASE();
    const std::uint8_t* l = FastValue(f.l, cells, base, count);
    const std::uint8_t* r = FastValue(f.r, cells, base, count);
    if (!l || !r) DISPATCH_BASE();
    // Any code other than tcS32 compares as unsigned: 0xFFFFFFFF against 1 is less as S32 (-1) and
    // greater as U32.
    const int c = f.l.code == BT::tcS32 ? Three(Load<std::int32_t>(l), Load<std::int32_t>(r))
                                        : Three(Load<std::uint32_t>(l), Load<std::uint32_t>(r));
    jumpFlag_ = Holds(f.op, c) != (f.invert != 0);
    ip = jumpFlag_ ? f.target : f.next;
    DISPATCH();
  }
  CASE(XCmpJumpI32) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    const std::uint8_t* l = FastValue(f.l, cells, base, count);
    const std::uint8_t* r = FastValue(f.r, cells, base, count);
    std::uint8_t* flag = FastValue(f.step[0].src, cells, base, count);
    if (!l || !r || !flag) DISPATCH_BASE();
    const int c = f.l.code == BT::tcS32 ? Three(Load<std::int32_t>(l), Load<std::int32_t>(r))
                                        : Three(Load<std::uint32_t>(l), Load<std::uint32_t>(r));
    const bool result = Holds(f.step[0].op, c);
    *flag = result ? 1 : 0;
    ip = result != (f.invert != 0) ? f.target : f.next;
    DISPATCH();
  }
  CASE(XStepJumpI32) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    std::uint8_t* d = FastValue(f.d, cells, base, count);
    const std::uint8_t* by = f.steps ? FastValue(f.step[1].src, cells, base, count) : nullptr;
    if (!d || (f.steps && !by)) DISPATCH_BASE();
    const std::uint32_t step = f.steps ? Load<std::uint32_t>(by) : 1u;
    Store(d, f.op == CalcAdd ? Load<std::uint32_t>(d) + step : Load<std::uint32_t>(d) - step);
    const std::uint8_t* l = FastValue(f.l, cells, base, count);
    const std::uint8_t* r = FastValue(f.r, cells, base, count);
    std::uint8_t* flag = FastValue(f.step[0].src, cells, base, count);
    if (!l || !r || !flag) {
      ++ip;
      DISPATCH();
    }
    const int c = f.l.code == BT::tcS32 ? Three(Load<std::int32_t>(l), Load<std::int32_t>(r))
                                        : Three(Load<std::uint32_t>(l), Load<std::uint32_t>(r));
    const bool result = Holds(f.step[0].op, c);
    *flag = result ? 1 : 0;
    ip = result != (f.invert != 0) ? f.target : f.loop + 2;
    DISPATCH();
  }
  CASE(XPushCalcI32) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    if (count + f.pushes + f.vptr > stack_.Capacity() || base + f.topSlot + 1 != count + f.pushes) {
      DISPATCH_BASE();
    }
    const std::uint8_t* src = FastValue(f.l, cells, base, count);
    if (!src) DISPATCH_BASE();
    std::uint32_t value = Load<std::uint32_t>(src);
    const bool isSigned = f.d.code == BT::tcS32;
    for (std::uint8_t i = 0; i < f.steps; ++i) {
      const std::uint8_t* operand = FastValue(f.step[i].src, cells, base, count);
      if (!operand || !Int32Op(f.step[i].op, isSigned, value, Load<std::uint32_t>(operand))) DISPATCH_BASE();
    }
    Cell* cell = stack_.PushInline(f.pushType[0]);
    // With two pushes the value goes into the second cell; the first keeps its fresh contents.
    if (f.pushes == 2) cell = stack_.PushInline(f.pushType[1]);
    Store(cell->inl, value);
    ip = f.next;
    DISPATCH();
  }
  CASE(XFn) {
    // Call-threaded forms that follow each other run in this loop; those that call or
    // return change the stack base in fctx.
    fctx.base = base;
    for (;;) {
      // Each form returns the next instruction, or null to give way. The base is read back after
      // each form, since one that calls or returns changes it.
      const Instr* next = ip->fn(fctx, ip, fctx.base);
      base = fctx.base;
      // On null, ip still points at the form that gave way, so its first instruction runs alone.
      if (!next) DISPATCH_BASE();
      ip = next;
      if (ip->op != IXFn) DISPATCH();
    }
  }
  CASE(XArgCall) {
    // Everything is checked on the stack as the POPs leave it, before anything changes.
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    // The pre-POPs must match the top cells; only then is kept the height after them.
    if (f.prePops && !PlainPops(f.prePopCodes, cells, count, f.prePops)) DISPATCH_BASE();
    const std::uint32_t kept = count - f.prePops;
    if (kept + f.pushes + 2 > stack_.Capacity() || base + f.topSlot + 1 != kept + f.pushes) DISPATCH_BASE();
    const std::uint8_t* src = FastValue(f.l, cells, base, kept);
    if (!src) DISPATCH_BASE();
    std::uint32_t value = Load<std::uint32_t>(src);
    const bool isSigned = f.d.code == BT::tcS32;
    for (std::uint8_t i = 0; i < f.steps; ++i) {
      const std::uint8_t* operand = FastValue(f.step[i].src, cells, base, kept);
      if (!operand || !Int32Op(f.step[i].op, isSigned, value, Load<std::uint32_t>(operand))) DISPATCH_BASE();
    }
    // PUSHVAR's cell: one of those below or one this form pushes.
    const std::uint32_t refIndex = f.r.slot + base;
    // The reference must be to a cell below the new arguments, or to one of the argument cells.
    if (refIndex >= kept + f.pushes) DISPATCH_BASE();
    PointerValue ref{nullptr, nullptr, 0};
    if (refIndex < kept) {
      const Cell* c = cells + refIndex;
      ref = {c->data, c->type, 0};
      if (c->code == BT::tcPointer) {
        ref = *reinterpret_cast<const PointerValue*>(c->inl);
        ref.owns = 0;
      }
      if (!ref.data) DISPATCH_BASE();
    }
    // The cells are written in place: the arguments, the reference, the return address.
    Cell* cell = cells + kept;
    InitInlineCell(cell, f.pushType[0]);
    if (f.pushes == 2) InitInlineCell(++cell, f.pushType[1]);
    Store(cell->inl, value);
    // A reference to one of the argument cells is taken only now, after InitInlineCell has set
    // that cell's type and data.
    if (refIndex >= kept) ref = {cells[refIndex].data, cells[refIndex].type, 0};
    // The reference and the return address fill their cells' values whole.
    SetInlineCellType(++cell, pointerType_);
    std::memcpy(cell->inl, &ref, sizeof(ref));
    // With kept 10 and one push, the argument is at 10, the reference at 11 and the return address
    // at 12, which becomes the callee's base.
    const std::uint32_t callBase = kept + f.pushes + 1;
    SetInlineCellType(++cell, returnAddressType_.get());
    StoreReturnAddress(cell->inl, currentProc_, f.next, base);
    stack_.SetCount(callBase + 1);
    base = callBase;
    stackBase_ = base;
    currentProc_ = f.callee;
    ip = EntryOf(*this, *f.callee);
    DISPATCH();
  }
  CASE(XChainRet) {
    // The POPs first go on paper: operands are found on the stack as they leave it.
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    if (f.prePops && !PlainPops(f.prePopCodes, cells, count, f.prePops)) DISPATCH_BASE();
    const std::uint32_t kept = count - f.prePops;
    std::uint8_t* d = FastValue(f.d, cells, base, kept);
    // The later POPs are checked as well, against the stack as the pre-POPs leave it.
    if (!d || (f.pops && !PlainPops(f.popCodes, cells, kept, f.pops))) DISPATCH_BASE();
    const bool i32 = f.d.code != BT::tcDouble;
    for (std::uint8_t i = 0; i < f.steps; ++i) {
      const std::uint8_t* src = FastValue(f.step[i].src, cells, base, kept);
      const bool done = src && (i32 ? ChainStepI32(f.step[i].op, d, f.d.code, src, f.step[i].src.code)
                                    : ChainStepD(f.step[i].op, d, f.d.code, src, f.step[i].src.code));
      // A step after the first that gives way leaves the earlier steps stored. The pre-POPs are
      // dropped as done, and execution continues at the failing step's instruction, prePops + i
      // past the start.
      if (!done) {
        if (i == 0) DISPATCH_BASE();
        stack_.Drop(f.prePops);
        ip += f.prePops + i;
        DISPATCH();
      }
    }
    stack_.Drop(f.prePops + f.pops);
    ip = f.next;
    // With the chain and its POPs done, the return runs through Ret's handler, fast or general.
    goto L_Ret;
  }
  CASE(XStrGet) {
    // The character read in place; any other case (range, kind of text) the general way.
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    if (count + 4 > stack_.Capacity() || base + f.topSlot != count) DISPATCH_BASE();
    const std::uint8_t* index = FastValue(f.l, cells, base, count);
    const TPSTypeRec* type = nullptr;
    const std::uint8_t* text = FastPath(f.r, cells, base, count, false, &type);
    std::uint8_t* dest = FastValue(f.d, cells, base, count);
    if (!index || !text || !dest) DISPATCH_BASE();
    // Text reached through a pointer is followed once; a null one gives way to the general path.
    if (type->code == BT::tcPointer) {
      const auto* p = reinterpret_cast<const PointerValue*>(text);
      if (!p->data || !p->type) DISPATCH_BASE();
      text = p->data;
      type = p->type;
    }
    if (!IsAnsiCode(type->code)) DISPATCH_BASE();
    const AnsiRep* rep = Load<AnsiRep*>(text);
    const std::int32_t i = Load<std::int32_t>(index);
    // Indexes are 1-based, as in CallStrGet.
    if (!rep || i < 1 || static_cast<std::uint32_t>(i) > rep->length) DISPATCH_BASE();
    *dest = static_cast<std::uint8_t>(rep->chars()[i - 1]);
    ip = f.next;
    DISPATCH();
  }
  CASE(XCmp2Branch) {
    const FastArgs& f = *ip->fx;
    const std::uint32_t count = stack_.Count();
    if (count + 2 > stack_.Capacity() || base + f.topSlot != count) DISPATCH_BASE();
    const std::uint8_t* l1 = FastValue(f.l, cells, base, count);
    const std::uint8_t* r1 = FastValue(f.r, cells, base, count);
    const std::uint8_t* l2 = FastValue(f.d, cells, base, count);
    const std::uint8_t* r2 = FastValue(f.step[0].src, cells, base, count);
    if (!l1 || !r1 || !l2 || !r2) DISPATCH_BASE();
    // Both compares are always evaluated; there is no short cut, and step[1].op chooses And or Or.
    const bool a = Holds(f.op, FastCompare(l1, f.l.code, r1, f.r.code));
    const bool b = Holds(f.step[0].op, FastCompare(l2, f.d.code, r2, f.step[0].src.code));
    jumpFlag_ = (f.step[1].op == CalcAnd ? (a && b) : (a || b)) != (f.invert != 0);
    ip = jumpFlag_ ? f.target : f.next;
    DISPATCH();
  }
  CASE(XGotoRet) {
    // ip moves to the jump target before Ret, so the general Return reports and stores that
    // instruction's pos.
    ip = ip->jump;
    goto L_Ret;
  }
  CASE(PlainRet) {
    BEGIN_GENERAL();
    // ReturnFromPlain runs the general Return and then, for a finished return into a running
    // script, LeavePlain.
    ReturnFromPlain();
    CHECK_THEN_DISPATCH();
  }
#if !VELMORA_THREADED_DISPATCH
    // An opcode with no handler runs as the Fail instruction.
    default:
      goto L_Fail;
  }
#endif

#if !VELMORA_THREADED_DISPATCH
// The switch form's DISPATCH_BASE goes straight to the base opcode's label, bypassing the hook
// test.
run_base:
  switch (ip->baseOp) {
    // Re-enters the handlers without the hook check.
#define VELMORA_REENTER(name) \
  case I##name:               \
    goto L_##name;
    VELMORA_INTERNAL_OPS(VELMORA_REENTER)
#undef VELMORA_REENTER
    default:
      goto L_Fail;
  }
#endif

L_Hook:
  if (ip->op == ILink) goto L_Link;
  if (ip->op == IWindow) goto L_Window;
  // The hook sees up-to-date ip_ and stackBase_.
  ip_ = ip;
  stackBase_ = static_cast<std::int32_t>(base);
  StepHook();
  // The hook may stop the run or raise an error.
  if (status_ != TPSStatus::Running) return;
  if (errorPending_) goto on_error;
#if VELMORA_TRACE_INSTRUCTIONS
  std::fprintf(stderr, "proc %lld pos %u op %u\n", static_cast<long long>(CurrentProcIndex()),
               ip->pos, ip->op);
#endif
  // A fused form runs as its first instruction so that the hook sees every one.
  DISPATCH_BASE();

on_error:
  // The run goes on only where a frame took the error.
  if (errorPending_) DispatchError();
  // A frame took the error: DispatchError set ip_ and stackBase_ to its block, and the locals are
  // reloaded from them.
  if (status_ != TPSStatus::Running) return;
  RELOAD();
  DISPATCH();

#undef CASE
#undef DISPATCH
#undef DISPATCH_BASE
#undef NEXT
#undef BEGIN_GENERAL
#undef RELOAD
#undef CHECK_THEN_DISPATCH
#undef CHECK_THEN_NEXT
}

}  // namespace velmora::engine
