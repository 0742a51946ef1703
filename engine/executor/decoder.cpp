// Decodes a procedure's instruction stream into the run loop's form (decoded.h).
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "engine/common/opcodes.h"
#include "engine/executor/builtins.h"
#include "engine/executor/decoded.h"
#include "engine/executor/exec.h"

namespace velmora::engine {

ConstantStore::~ConstantStore() { Clear(); }

void ConstantStore::Clear() {
  while (last_) {
    for (std::uint32_t i = 0; i < last_->used; ++i) {
      Cell& cell = last_->cells()[i];
      if (cell.data != cell.inl) {
        DisposeValue(cell.type, cell.data);
      } else if (cell.type->needsFinal) {
        FinalValue(cell.type, cell.data);
      }
    }
    Block* previous = last_->previous;
    ::operator delete(last_);
    last_ = previous;
  }
}

void ConstantStore::NextBlock() {
  const std::uint32_t capacity = last_ ? std::min<std::uint32_t>(last_->capacity * 2, 64) : first_;
  void* memory = ::operator new(sizeof(Block) + std::size_t{capacity} * sizeof(Cell));
  last_ = new (memory) Block{last_, capacity, 0};
}

namespace {

// Growth blocks of fused-form arguments between procedures, per thread (executors are
// used from one thread each). What a typical procedure needs is kept; the blocks of an
// unusually big one go back to the allocator.
struct SpareBlocks {
  static constexpr std::size_t kMaxForms = 512;
  std::size_t forms = 0;
  std::vector<FastArgsStore::Block> blocks;
  ~SpareBlocks() {
    for (const auto& b : blocks) ::operator delete(b.data);
  }
};
thread_local SpareBlocks spareBlocks;

}  // namespace

FastArgsStore::~FastArgsStore() {
  for (const Block& b : blocks_) ::operator delete(b.data);
  ::operator delete(compact_);
}

void FastArgsStore::NextBlock() {
  if (!blocks_.empty() && current_ + 1 < blocks_.size()) {
    ++current_;
  } else if (!spareBlocks.blocks.empty()) {
    blocks_.push_back(spareBlocks.blocks.back());
    spareBlocks.blocks.pop_back();
    spareBlocks.forms -= blocks_.back().capacity;
    current_ = blocks_.size() - 1;
  } else {
    // Small first: most procedures fuse a few dozen forms, and each is ~1 KB.
    const std::size_t capacity =
        blocks_.empty() ? kFirstBlock : std::min<std::size_t>(blocks_.back().capacity * 2, kLargestBlock);
    blocks_.push_back({static_cast<FastArgs*>(::operator new(capacity * sizeof(FastArgs))), capacity});
    current_ = blocks_.size() - 1;
  }
  used_ = 0;
}

void FastArgsStore::Compact(std::vector<Instr>& instrs) {
  // Each form belongs to the one instruction it was made for.
  std::size_t count = 0;
  for (const Instr& ins : instrs) count += ins.fx ? 1 : 0;
  // Forms that fill more than the first two growth blocks stay where they are: a copy
  // would touch as much memory again, while the blocks' room left unused, at most the
  // last block's, is only address space the forms never wrote.
  if (count > kCopiedAtMost) {
    size_ = count;
    return;
  }
  if (count) {
    compact_ = static_cast<FastArgs*>(::operator new(count * sizeof(FastArgs)));
    FastArgs* next = compact_;
    for (Instr& ins : instrs) {
      if (!ins.fx) continue;
      std::memcpy(static_cast<void*>(next), ins.fx, sizeof(FastArgs));
      ins.fx = next++;
    }
  }
  for (const Block& b : blocks_) {
    if (spareBlocks.forms + b.capacity <= SpareBlocks::kMaxForms) {
      spareBlocks.blocks.push_back(b);
      spareBlocks.forms += b.capacity;
    } else {
      ::operator delete(b.data);
    }
  }
  blocks_.clear();
  current_ = used_ = 0;
  size_ = count;
}

namespace {

// A comparison into a flag cell directly followed by the conditional jump on that cell
// runs as one instruction (which still writes the flag). The jump stays in place for
// jumps to it and for runs with the step hook, which take the two apart. A counting back
// edge (IHotJump) stays apart until the procedure is fused.
void PairCompareAndJump(Instr& compare, const Instr& jump) {
  if (compare.op != ICompareFast || compare.a.kind != OperandVar) return;
  if (jump.op != ICondGotoU8 && jump.op != ICondNotGotoU8) return;
  if (jump.pos != compare.end || jump.a.kind != OperandVar || jump.a.var.bits != compare.a.var.bits) {
    return;
  }
  compare.op = ICompareJumpFast;
  compare.arg[0] = jump.op == ICondGotoU8 ? 1 : 0;
}

struct PendingJump {
  std::size_t instr;
  std::uint32_t position;
  std::size_t target = 0;  // index of the instruction jumped to, once all are decoded
};

// The decoder's working lists, kept between procedures (one decoder runs at a time per
// thread) so that decoding many small procedures does not grow them again each time.
struct DecodeScratch {
  std::vector<std::uint32_t> worklist;
  std::vector<PendingJump> jumps;
  std::vector<std::pair<std::uint32_t, std::size_t>> outside;
  // Instructions are written here in place and copied once, at their final size, into
  // the procedure's own block.
  std::vector<Instr> instrs;
  // Code position -> index in instrs, -1 if none: only for code the sweep cannot take.
  std::vector<std::int32_t> entry;
};
thread_local DecodeScratch scratch;
// New instructions are copied from this one: cheaper than clearing each field by field.
const Instr kBlankInstr{};
constexpr std::size_t kScratchInstrs = 2048;

class Decoder {
 public:
  Decoder(TPSExec& exec, std::string_view code, DecodedCode& out)
      : exec_(exec), code_(code), out_(out), worklist_(scratch.worklist), jumps_(scratch.jumps),
        outside_(scratch.outside), instrs_(scratch.instrs), entry_(scratch.entry) {
    instrs_.clear();
    worklist_.clear();
    jumps_.clear();
    outside_.clear();
  }

  // A window of about `limit` instructions from a position known to start one (on the
  // sweep from 0) to past `target`. False when the code there is not one plain run of
  // instructions whose jumps land on them: the whole form takes over.
  bool RunWindow(std::uint32_t from, std::uint32_t target, std::uint32_t limit) {
    windowLimit_ = std::max<std::uint32_t>(limit, 1);
    from_ = from;
    target_ = target;
    if (instrs_.capacity() < windowLimit_ + 64) instrs_.reserve(windowLimit_ + 64);
    Run();
    return !windowFailed_;
  }

  void Run() {
    // Room for a long procedure's instructions up front (about one per 8 bytes of code
    // here) rather than copies of them as the buffer grows.
    if (!windowLimit_ && code_.size() / 8 > instrs_.capacity()) instrs_.reserve(code_.size() / 8 + 16);
    // Compiled code holds about a constant per 32 bytes: most procedures get one block.
    out_.constants.ExpectAbout(static_cast<std::uint32_t>(std::min<std::size_t>(code_.size() / 32, 64)));
    // Well-formed code is one run of instructions from position 0 to the end, and every
    // jump lands on one of them: decoded in a single sweep, with the positions in order.
    // Anything else (a fault on the way, a jump into an instruction) goes on by paths.
    std::uint32_t position = from_;
    bool falls = false, complete = true;
    sweeping_ = true;
    while (position < code_.size()) {
      if (windowLimit_ && swept_ >= windowLimit_) {
        KnownStart(position);
        if (position > target_) break;
        // Still short of the target: what was swept is not needed.
        StartWindowAt(position);
      }
      falls = DecodeOne(position);
      ++swept_;
      const Instr& last = instrs_.back();
      if (last.op == IFail) {
        complete = falls = false;
        break;
      }
      position = last.end;
    }
    sweeping_ = false;
    if (windowLimit_) {
      out_.windowFrom = from_;
      out_.windowTo = position;
      if (complete && (position <= target_ || SweptIndex(target_) < 0)) complete = false;
    }
    if (falls) {
      if (windowLimit_) {
        OutsideInstr(position);
      } else {
        NewInstr(IOutOfRange, position);
      }
    }
    for (PendingJump& j : jumps_) {
      if (j.position >= code_.size() || !InWindow(j.position)) {
        j.target = OutsideInstr(j.position);
      } else if (const std::int64_t found = SweptIndex(j.position); found >= 0) {
        j.target = static_cast<std::size_t>(found);
      } else {
        complete = false;
      }
    }
    for (std::uint32_t target : worklist_) {  // exception frames' targets
      if (target < code_.size() && InWindow(target) && SweptIndex(target) < 0) complete = false;
    }
    if (!complete && windowLimit_) {
      windowFailed_ = true;
      return;
    }
    if (!complete) {
      entry_.assign(code_.size(), -1);
      for (std::size_t k = 0; k < swept_; ++k) entry_[instrs_[k].pos] = static_cast<std::int32_t>(k);
      for (const PendingJump& j : jumps_) {
        if (j.position < code_.size()) worklist_.push_back(j.position);
      }
      while (!worklist_.empty()) {
        const std::uint32_t target = worklist_.back();
        worklist_.pop_back();
        if (target < code_.size() && entry_[target] < 0) DecodePath(target);
      }
      for (PendingJump& j : jumps_) {
        j.target = j.position < code_.size() ? static_cast<std::size_t>(entry_[j.position])
                                             : OutsideInstr(j.position);
      }
      if (entry_.capacity() > kScratchInstrs * 16) std::vector<std::int32_t>().swap(entry_);
    }
    // The last instruction catches jumps to positions no instruction starts at.
    OutsideInstr(0xFFFFFFFF);
    // Instructions are final from here (jumps point into them). A form freed after one run
    // takes the work buffer as it is and gives it back when freed; a kept one is copied at
    // its final size, with no room kept for growth, unless it is a long one: a copy would
    // touch all that memory again, while a long buffer's unused end is never touched.
    const std::size_t slack = instrs_.capacity() - instrs_.size();
    if (out_.dropAfterRun || windowLimit_ || (instrs_.size() > kScratchInstrs && slack <= instrs_.size())) {
      out_.instrs.swap(instrs_);
    } else {
      out_.instrs.assign(instrs_.begin(), instrs_.end());
    }
    Instr* const instrs = out_.instrs.data();
    for (const PendingJump& j : jumps_) {
      instrs[j.instr].jump = &instrs[j.target];
      if (j.instr > 0) PairCompareAndJump(instrs[j.instr - 1], instrs[j.instr]);
    }
    // Room kept for the next procedure, but not a big one's: that would stay for the run.
    if (instrs_.capacity() > kScratchInstrs) std::vector<Instr>().swap(instrs_);
  }

 private:
  Instr& NewInstr(InternalOp op, std::uint32_t position) {
    Instr& ins = instrs_.emplace_back(kBlankInstr);
    ins.op = ins.baseOp = op;
    ins.span = 1;
    ins.pos = position;
    ins.end = position;
    return ins;
  }

  // The instruction the sweep decoded at the position, or -1.
  std::int64_t SweptIndex(std::uint32_t position) const {
    const Instr* const first = instrs_.data();
    const Instr* const last = first + swept_;
    const Instr* it = std::lower_bound(first, last, position,
                                       [](const Instr& ins, std::uint32_t at) { return ins.pos < at; });
    return it != last && it->pos == position ? it - first : -1;
  }

  // Positions outside the code raise ErOutOfRange; outside a window, IWindow goes there.
  std::size_t OutsideInstr(std::uint32_t position) {
    for (const auto& [at, index] : outside_) {
      if (at == position) return index;
    }
    const std::size_t index = instrs_.size();
    NewInstr(position < code_.size() ? IWindow : IOutOfRange, position);
    outside_.emplace_back(position, index);
    return index;
  }

  bool InWindow(std::uint32_t position) const {
    return !windowLimit_ || (position >= from_ && position < out_.windowTo);
  }

  void KnownStart(std::uint32_t position) {
    std::vector<std::uint32_t>& starts = out_.windowStarts;
    const auto it = std::lower_bound(starts.begin(), starts.end(), position);
    if (it == starts.end() || *it != position) starts.insert(it, position);
  }

  void StartWindowAt(std::uint32_t position) {
    instrs_.clear();
    jumps_.clear();
    worklist_.clear();
    out_.constants.Clear();
    swept_ = 0;
    from_ = position;
  }

  // Decodes straight on from the position until control cannot fall through. Every
  // instruction that falls through is followed by the instruction at its end position,
  // or by a link to it, so the run loop's "next" is always the following entry.
  void DecodePath(std::uint32_t position) {
    for (;;) {
      if (position >= code_.size()) {
        NewInstr(IOutOfRange, position);
        return;
      }
      if (entry_[position] >= 0) {
        NewInstr(ILink, position);
        jumps_.push_back({instrs_.size() - 1, position});
        return;
      }
      entry_[position] = static_cast<std::int32_t>(instrs_.size());
      if (!DecodeOne(position)) return;
      position = instrs_.back().end;
    }
  }

  bool ReadU8(std::uint8_t& v) {
    if (cursor_ + 1 > code_.size()) return false;
    v = static_cast<std::uint8_t>(code_[cursor_++]);
    return true;
  }
  bool ReadU32(std::uint32_t& v) {
    if (std::size_t{cursor_} + 4 > code_.size()) return false;
    std::memcpy(&v, code_.data() + cursor_, 4);
    cursor_ += 4;
    return true;
  }

  // A var ref; 0 or the error its use raises.
  std::uint8_t DecodeVarRef(std::uint32_t ref, VarRef& out) {
    if (ref < kFirstStackRef) {
      if (ref >= exec_.GlobalCount()) return erOutOfGlobalVarsRange;
      out = VarRef::Global(exec_.GlobalVarCell(ref));
    } else {
      out = VarRef::Slot(ref - kStackBaseRef);
    }
    return 0;
  }

  // Builds the constant of an OperandConst; 0 or the error.
  std::uint8_t DecodeConstant(std::uint32_t typeIndex, Cell*& out) {
    if (typeIndex >= exec_.TypeCount()) return erInvalidType;
    TPSTypeRec* type = exec_.TypeAt(typeIndex);
    std::size_t size = 0;
    switch (type->code) {
      case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcChar: size = 1; break;
      case BaseType::tcU16: case BaseType::tcS16: case BaseType::tcWideChar: size = 2; break;
      case BaseType::tcU32: case BaseType::tcS32: case BaseType::tcSingle: size = 4; break;
      case BaseType::tcDouble: case BaseType::tcS64: size = 8; break;
      case BaseType::tcExtended: size = 10; break;
      case BaseType::tcSet: size = type->memSize; break;
      case BaseType::tcAnsiString: case BaseType::tcPChar: case BaseType::tcWideString:
      case BaseType::tcUnicodeString: case BaseType::tcProcPtr: break;
      default: return erInvalidType;
    }
    Cell* cell = &out_.constants.Add();
    cell->type = type;
    cell->code = type->code;
    cell->data = type->memSize <= kInlineValueBytes ? cell->inl : NewValue(type);
    out = cell;
    if (size) {
      if (std::size_t{cursor_} + size > code_.size()) return ErOutOfRange;
      const char* from = code_.data() + cursor_;
      // Fixed sizes copy in a move or two; the call is for sets.
      switch (size) {
        case 1: std::memcpy(cell->data, from, 1); break;
        case 2: std::memcpy(cell->data, from, 2); break;
        case 4: std::memcpy(cell->data, from, 4); break;
        case 8: std::memcpy(cell->data, from, 8); break;
        default: std::memcpy(cell->data, from, size); break;
      }
      cursor_ += static_cast<std::uint32_t>(size);
      return 0;
    }
    std::uint32_t count;
    if (!ReadU32(count)) return ErOutOfRange;
    switch (type->code) {
      case BaseType::tcProcPtr:
        Store(cell->data, ProcPtrValue{count, nullptr, nullptr});
        return 0;
      case BaseType::tcAnsiString: case BaseType::tcPChar: {
        if (count > code_.size() - cursor_) return ErOutOfRange;
        Store(cell->data, StrFrom(std::string_view(code_.data() + cursor_, count)));
        cursor_ += count;
        return 0;
      }
      default: {
        if (count > (code_.size() - cursor_) / 2) return ErOutOfRange;
        std::u16string text(count, u'\0');
        std::memcpy(text.data(), code_.data() + cursor_, std::size_t{count} * 2);
        cursor_ += count * 2;
        Store(cell->data, StrFrom(std::u16string_view(text)));
        return 0;
      }
    }
  }

  // One operand; 0 or the error.
  std::uint8_t DecodeOperand(Operand& o) {
    std::uint8_t kind = 0;
    std::uint32_t ref = 0;
    if (std::size_t{cursor_} + 5 > code_.size()) return ErOutOfRange;
    ReadU8(kind);
    ReadU32(ref);
    o.kind = kind;
    switch (kind) {
      case OperandVar:
        return DecodeVarRef(ref, o.var);
      case OperandConst:
        return DecodeConstant(ref, o.constant);
      case OperandVarIndexConst: {
        if (std::uint8_t e = DecodeVarRef(ref, o.var)) return e;
        if (!ReadU32(o.index)) return ErOutOfRange;
        return 0;
      }
      case OperandVarIndexVar: {
        if (std::uint8_t e = DecodeVarRef(ref, o.var)) return e;
        std::uint32_t second;
        if (!ReadU32(second)) return ErOutOfRange;
        return DecodeVarRef(second, o.indexVar);
      }
      default:
        return erInvalidOpcodeParameter;
    }
  }

  // An operand of the usual kinds, read without the general path's bookkeeping; false
  // for anything the general path must look at (and report).
  bool FastOperand(const char*& p, Operand& o, bool needsVariable) {
    const char* const end = code_.data() + code_.size();
    if (end - p < 9) return false;
    std::uint32_t ref;
    std::memcpy(&ref, p + 1, 4);
    o.kind = static_cast<std::uint8_t>(p[0]);
    switch (o.kind) {
      case OperandVar:
        p += 5;
        return DecodeVarRef(ref, o.var) == 0;
      case OperandConst:
        if (needsVariable) return false;
        cursor_ = static_cast<std::uint32_t>(p + 5 - code_.data());
        if (DecodeConstant(ref, o.constant) != 0) return false;
        p = code_.data() + cursor_;
        return true;
      case OperandVarIndexConst:
        std::memcpy(&o.index, p + 5, 4);
        p += 9;
        return DecodeVarRef(ref, o.var) == 0;
      case OperandVarIndexVar: {
        std::uint32_t second;
        std::memcpy(&second, p + 5, 4);
        p += 9;
        return DecodeVarRef(ref, o.var) == 0 && DecodeVarRef(second, o.indexVar) == 0;
      }
      default:
        return false;
    }
  }

  // The opcodes compiled code is made of, in their usual shapes, straight through; false
  // leaves the instruction to DecodeOne's general reading, which reports faults.
  bool DecodeFast(std::uint32_t position, Instr& d, bool& falls) {
    const char* p = code_.data() + position + 1;
    const char* const end = code_.data() + code_.size();
    const auto opcode = static_cast<Opcode>(code_[position]);
    std::uint8_t count = 0;
    bool hasJump = false;
    std::uint32_t jumpTarget = 0;
    auto word = [&](std::uint32_t& v) {
      if (end - p < 4) return false;
      std::memcpy(&v, p, 4);
      p += 4;
      return true;
    };
    auto byte = [&] {
      if (p == end) return false;
      d.sub = static_cast<std::uint8_t>(*p++);
      return true;
    };
    auto operand = [&](Operand& o, bool needsVariable) {
      if (!FastOperand(p, o, needsVariable)) return false;
      ++count;
      return true;
    };
    auto jump = [&] {
      std::uint32_t offset;
      if (!word(offset)) return false;
      hasJump = true;
      jumpTarget = static_cast<std::uint32_t>(p - code_.data()) + offset;
      return true;
    };
    bool ok = true;
    switch (opcode) {
      case Opcode::OpPop: case Opcode::OpRet: case Opcode::OpNop:
        break;
      case Opcode::OpPushType:
        ok = word(d.arg[0]) && d.arg[0] < exec_.TypeCount();
        break;
      case Opcode::OpCall:
        ok = word(d.arg[0]) && d.arg[0] < exec_.ProcCount();
        break;
      case Opcode::OpAssign:
        ok = operand(d.a, true) && operand(d.b, false);
        break;
      case Opcode::OpCalc:
        ok = byte() && operand(d.a, false) && operand(d.b, false);
        break;
      case Opcode::OpCompare:
        ok = byte() && operand(d.a, true) && operand(d.b, false) && operand(d.c, false);
        break;
      case Opcode::OpPushVar:
        ok = operand(d.a, true);
        break;
      case Opcode::OpPush: case Opcode::OpCallVar: case Opcode::OpBoolNot: case Opcode::OpNeg:
      case Opcode::OpIntNot: case Opcode::OpInc: case Opcode::OpDec:
        ok = operand(d.a, false);
        break;
      case Opcode::OpSetFlag:
        ok = operand(d.a, false) && byte();
        break;
      case Opcode::OpGoto: case Opcode::OpFlagGoto: case Opcode::OpPopGoto: case Opcode::OpPop2Goto:
        ok = jump();
        break;
      case Opcode::OpCondGoto: case Opcode::OpCondNotGoto:
        ok = jump() && operand(d.a, false);
        break;
      default:
        return false;
    }
    if (!ok) return false;
    d.end = static_cast<std::uint32_t>(p - code_.data());
    d.operands = count;
    falls = Finish(opcode, d, hasJump, jumpTarget);
    return true;
  }

  // Decodes the instruction at the position; false when control never falls through.
  bool DecodeOne(std::uint32_t position) {
    // Operands are decoded straight into the (zeroed) instruction, which stays put until
    // the next one is added.
    Instr& decoded = NewInstr(INop, position);
    bool falls;
    if (DecodeFast(position, decoded, falls)) return falls;
    // Read again from the start, by the opcode's table row.
    decoded = kBlankInstr;
    decoded.op = decoded.baseOp = INop;
    decoded.span = 1;
    decoded.pos = decoded.end = position;
    return DecodeGeneral(position, decoded);
  }

#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  bool DecodeGeneral(std::uint32_t position, Instr& decoded) {
    Operand* const operands[3] = {&decoded.a, &decoded.b, &decoded.c};
    cursor_ = position + 1;
    const auto opcode = static_cast<std::uint8_t>(code_[position]);
    const OpcodeInfo* info = FindOpcode(opcode);
    std::uint8_t operandCount = 0, followMask = 0, sub = 0;
    std::uint32_t arg[4] = {0, 0, 0, 0};
    auto fill = [&](std::uint8_t subByte) -> Instr& {
      decoded.end = cursor_;
      decoded.sub = subByte;
      decoded.operands = operandCount;
      return decoded;
    };
    // A fault becomes an instruction that first checks the operands decoded before it.
    auto fail = [&](std::uint8_t error) {
      Instr& ins = fill(followMask);
      ins.op = ins.baseOp = IFail;
      ins.arg[0] = error;
      ins.arg[1] = cursor_;
      return false;
    };
    if (!info) return fail(erInvalidOpcode);

    bool hasJump = false;
    std::uint32_t jumpTarget = 0;
    for (std::uint8_t f = 0; f < info->fieldCount; ++f) {
      const OperandField field = info->fields[f];
      if (IsOperandField(field)) {
        Operand& o = *operands[operandCount];
        const bool follow = field != OperandField::RawVariable && field != OperandField::RawValue;
        if (std::uint8_t e = DecodeOperand(o)) {
          o = Operand{};
          return fail(e);
        }
        const bool needsVariable =
            field == OperandField::Variable || field == OperandField::RawVariable;
        if (needsVariable && o.kind == OperandConst) {
          o = Operand{};
          return fail(erInvalidOpcodeParameter);
        }
        if (follow) followMask |= static_cast<std::uint8_t>(1u << operandCount);
        ++operandCount;
        continue;
      }
      switch (field) {
        case OperandField::CalcCode:
        case OperandField::CompareCode:
        case OperandField::Flag:
          if (!ReadU8(sub)) return fail(ErOutOfRange);
          break;
        case OperandField::ProcIndex:
          if (!ReadU32(arg[0])) return fail(ErOutOfRange);
          if (arg[0] >= exec_.ProcCount()) return fail(erOutOfProcRange);
          break;
        case OperandField::TypeIndex:
          if (!ReadU32(arg[0])) return fail(ErOutOfRange);
          if (arg[0] >= exec_.TypeCount()) return fail(erInvalidType);
          break;
        case OperandField::Jump: {
          std::uint32_t offset;
          if (!ReadU32(offset)) return fail(ErOutOfRange);
          hasJump = true;
          jumpTarget = cursor_ + offset;
          break;
        }
        case OperandField::FrameOffset: {
          // The four frame offsets are read together and made absolute from their end.
          for (int k = 0; k < 4; ++k) {
            if (!ReadU32(arg[k])) return fail(ErOutOfRange);
          }
          for (int k = 0; k < 4; ++k) {
            if (arg[k] == kNoFrameOffset) continue;
            arg[k] += cursor_;
            if (arg[k] >= code_.size()) return fail(ErOutOfRange);
          }
          f = info->fieldCount;  // all four consumed
          break;
        }
        default:
          break;
      }
    }

    Instr& ins = fill(sub);
    std::memcpy(ins.arg, arg, sizeof(arg));
    if (static_cast<Opcode>(opcode) == Opcode::OpPushExcept) {
      for (std::uint32_t target : arg) {
        if (target != kNoFrameOffset) worklist_.push_back(target);
      }
    }
    return Finish(static_cast<Opcode>(opcode), ins, hasJump, jumpTarget);
  }

  // An instruction read whole: its run-loop op, its jump noted; false when control never
  // falls through. Inline: a call here costs more than its work.
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  bool Finish(Opcode opcode, Instr& d, bool hasJump, std::uint32_t jumpTarget) {
    d.op = d.baseOp = ChooseOp(opcode, d);
    if (hasJump) {
      jumps_.push_back({instrs_.size() - 1, jumpTarget});
      if (!sweeping_ && jumpTarget < code_.size()) worklist_.push_back(jumpTarget);
      // A jump back to its own position or before: a loop's back edge.
      if (jumpTarget <= d.pos) d.op = IHotJump;
    }
    switch (opcode) {
      case Opcode::OpRet:
        if (out_.dropAfterRun) d.op = IPlainRet;
        return false;
      case Opcode::OpGoto: case Opcode::OpPopGoto: case Opcode::OpPop2Goto:
        return false;
      default:
        return true;
    }
  }

  InternalOp ChooseOp(Opcode opcode, const Instr& ins) {
    switch (opcode) {
      case Opcode::OpAssign:
        return ins.a.kind != OperandConst ? IAssignFast : IAssign;
      case Opcode::OpCalc:
        return ins.sub <= CalcXor && ins.a.kind != OperandConst ? ICalcFast : ICalc;
      case Opcode::OpPush: return IPush;
      case Opcode::OpPushVar: return ins.a.kind == OperandVar ? IPushVarFast : IPushVar;
      case Opcode::OpPop: return IPop;
      case Opcode::OpCall: {
        TPSProcRec* proc = exec_.ProcAt(ins.arg[0]);
        if (!proc->isHost) return ICallScript;
        const auto& host = static_cast<TPSExternalProcRec&>(*proc);
        if (IsBuiltin(host, Builtin::kStrGet)) return ICallStrGet;
        if (IsBuiltin(host, Builtin::kInc) || IsBuiltin(host, Builtin::kDec)) return ICallIncDec;
        return ICall;
      }
      case Opcode::OpGoto: return IGoto;
      case Opcode::OpCondGoto: return ICondGotoU8;
      case Opcode::OpCondNotGoto: return ICondNotGotoU8;
      case Opcode::OpRet: return IRet;
      case Opcode::OpPushType:
        return exec_.TypeAt(ins.arg[0])->memSize <= kInlineValueBytes ? IPushTypeSmall : IPushType;
      case Opcode::OpCompare:
        return ins.sub <= CmpEqual && ins.a.kind != OperandConst ? ICompareFast : ICompare;
      case Opcode::OpCallVar: return ICallVar;
      case Opcode::OpSetPointer: return ISetPointer;
      case Opcode::OpBoolNot: return IBoolNot;
      case Opcode::OpNeg: return INeg;
      case Opcode::OpSetFlag: return ISetFlagU8;
      case Opcode::OpFlagGoto: return IFlagGoto;
      case Opcode::OpPushExcept: return IPushExcept;
      case Opcode::OpPopExcept: return IPopExcept;
      case Opcode::OpIntNot: return IIntNot;
      case Opcode::OpSetCopyPointer: return ISetCopyPointer;
      case Opcode::OpInc: return ins.a.kind != OperandConst ? IIncInt32 : IInc;
      case Opcode::OpDec: return ins.a.kind != OperandConst ? IDecInt32 : IDec;
      case Opcode::OpPopGoto: return IPopGoto;
      case Opcode::OpPop2Goto: return IPop2Goto;
      case Opcode::OpNop: return INop;
    }
    return IFail;
  }

 private:
  TPSExec& exec_;
  std::string_view code_;
  DecodedCode& out_;
  std::uint32_t cursor_ = 0;
  // A window's sweep: its start, the position it must reach, its instructions (0: whole).
  std::uint32_t from_ = 0, target_ = 0, windowLimit_ = 0;
  bool windowFailed_ = false;
  bool sweeping_ = false;  // jump targets are looked up after the sweep, not queued
  std::size_t swept_ = 0;  // instructions of the sweep: the first ones, in position order
  std::vector<std::uint32_t>& worklist_;
  std::vector<PendingJump>& jumps_;
  std::vector<std::pair<std::uint32_t, std::size_t>>& outside_;  // few: a linear search
  std::vector<Instr>& instrs_;
  std::vector<std::int32_t>& entry_;
};

}  // namespace

const Instr* DecodedCode::At(std::uint32_t position) const {
  if (starts_.empty()) {
    // Links and out-of-range catchers sit at positions some other instruction starts at,
    // or outside the code.
    starts_.reserve(instrs.size());
    for (std::size_t k = 0; k < instrs.size(); ++k) {
      const std::uint16_t op = instrs[k].baseOp;
      if (op != ILink && op != IOutOfRange && op != IWindow) {
        starts_.emplace_back(instrs[k].pos, static_cast<std::uint32_t>(k));
      }
    }
    // Paths after the sweep come later in the list.
    if (!std::is_sorted(starts_.begin(), starts_.end())) std::sort(starts_.begin(), starts_.end());
  }
  const auto it = std::lower_bound(starts_.begin(), starts_.end(), std::make_pair(position, std::uint32_t{0}));
  return it != starts_.end() && it->first == position ? &instrs[it->second] : nullptr;
}

std::unique_ptr<DecodedCode> DecodePlain(TPSExec& exec, const TPSInternalProcRec& proc,
                                         bool dropAfterRun) {
  auto out = std::make_unique<DecodedCode>();
  out->dropAfterRun = dropAfterRun;
  Decoder decoder(exec, proc.code, *out);
  decoder.Run();
  out->entriesLeft = std::max<std::uint32_t>(exec.tiering.fuseAfterEntries, 1);
  out->backJumpsLeft = std::max<std::uint32_t>(exec.tiering.fuseAfterBackJumps, 1);
  return out;
}

void FuseDecoded(TPSExec& exec, const TPSInternalProcRec& proc, DecodedCode& code) {
  code.entriesLeft = code.backJumpsLeft = 0;
  code.dropAfterRun = false;
  for (Instr& ins : code.instrs) {
    if (ins.op == IHotJump || ins.op == IPlainRet) ins.op = ins.baseOp;
  }
  for (std::size_t k = 0; k + 1 < code.instrs.size(); ++k) {
    PairCompareAndJump(code.instrs[k], code.instrs[k + 1]);
  }
  OptimizeProcedure(exec, proc, code);
  code.fused.Compact(code.instrs);
}

std::unique_ptr<DecodedCode> DecodeProcedure(TPSExec& exec, const TPSInternalProcRec& proc) {
  auto out = DecodePlain(exec, proc);
  FuseDecoded(exec, proc, *out);
  return out;
}

namespace {

// A buffer of instructions no longer used goes back to the decoder for the next form.
void GiveBack(std::vector<Instr>& instrs) {
  if (instrs.capacity() <= kScratchInstrs && instrs.capacity() > scratch.instrs.capacity()) {
    instrs.clear();
    scratch.instrs.swap(instrs);
  }
}

bool WantsWindow(const TPSExec& exec, const TPSInternalProcRec& proc) {
  // Only the main body: it is entered once, so nothing but the running body points into
  // its window. One that fuses at once, or is short, is decoded whole.
  const std::uint32_t window = exec.tiering.windowInstrs;
  return window != 0 && proc.index == exec.MainProcIndex() && !proc.plainDropped &&
         exec.tiering.fuseAfterEntries > 1 && proc.code.size() / 16 > window;
}

// The form's counters and known starts carried over to the form that replaces it.
void TakeOver(DecodedCode& to, DecodedCode& from) {
  to.entriesLeft = from.entriesLeft;
  to.backJumpsLeft = from.backJumpsLeft;
  to.windowStarts.swap(from.windowStarts);
}

// The window of the procedure's code from the start at or before the position to past it;
// nullptr when that code needs the whole form.
std::unique_ptr<DecodedCode> DecodeWindow(TPSExec& exec, const TPSInternalProcRec& proc,
                                          std::vector<std::uint32_t> starts, std::uint32_t position) {
  auto out = std::make_unique<DecodedCode>();
  out->windowed = true;
  out->windowStarts = std::move(starts);
  if (out->windowStarts.empty()) out->windowStarts.push_back(0);
  const auto after = std::upper_bound(out->windowStarts.begin(), out->windowStarts.end(), position);
  const std::uint32_t from = *(after - 1);
  Decoder decoder(exec, proc.code, *out);
  if (!decoder.RunWindow(from, position, exec.tiering.windowInstrs)) {
    GiveBack(out->instrs);
    return nullptr;
  }
  out->entriesLeft = std::max<std::uint32_t>(exec.tiering.fuseAfterEntries, 1);
  out->backJumpsLeft = std::max<std::uint32_t>(exec.tiering.fuseAfterBackJumps, 1);
  return out;
}

// The whole plain form in place of a window: `keep` holds the window for what may still
// point into it.
void Unwindow(TPSExec& exec, TPSInternalProcRec& proc, bool keep) {
  std::unique_ptr<DecodedCode> window = std::move(proc.decoded);
  proc.decoded = DecodePlain(exec, proc);
  TakeOver(*proc.decoded, *window);
  std::vector<std::uint32_t>().swap(proc.decoded->windowStarts);
  if (keep) {
    proc.decoded->retired = std::move(window);
  } else {
    GiveBack(window->instrs);
  }
}

const Instr* Lookup(const DecodedCode& code, std::uint32_t position) {
  const Instr* found = code.At(position);
  // The last instruction raises ErOutOfRange for positions no instruction starts at.
  return found ? found : &code.instrs.back();
}

}  // namespace

const Instr* InstrAt(TPSExec& exec, TPSInternalProcRec& proc, std::uint32_t position) {
  DecodedCode& code = *proc.decoded;
  if (!code.windowed || position >= proc.code.size() ||
      (position >= code.windowFrom && position < code.windowTo)) {
    return Lookup(code, position);
  }
  // Only the running body points into its window: the next one takes its place.
  std::unique_ptr<DecodedCode> next = DecodeWindow(exec, proc, std::move(code.windowStarts), position);
  if (next) {
    next->entriesLeft = code.entriesLeft;
    next->backJumpsLeft = code.backJumpsLeft;
    GiveBack(code.instrs);
    proc.decoded = std::move(next);
  } else {
    Unwindow(exec, proc, false);
  }
  const DecodedCode& now = *proc.decoded;
  // A window usually starts where it is entered.
  if (now.windowed && now.instrs.front().pos == position) return now.instrs.data();
  return Lookup(now, position);
}

// Entries of a procedure without fused forms (EntryOf's other case).
const Instr* PlainEntry(TPSExec& exec, TPSInternalProcRec& proc) {
  DecodedCode* code = proc.decoded.get();
  if (!code) {
    if (WantsWindow(exec, proc)) proc.decoded = DecodeWindow(exec, proc, {}, 0);
    // The main body's return ends the run: nothing to let go there.
    if (!proc.decoded) {
      proc.decoded = DecodePlain(exec, proc, !proc.plainDropped && proc.index != exec.MainProcIndex());
    }
    code = proc.decoded.get();
    if (proc.plainDropped) {
      code->entriesLeft = std::max<std::uint32_t>(proc.droppedEntriesLeft, 1);
      code->backJumpsLeft = std::max<std::uint32_t>(proc.droppedBackJumpsLeft, 1);
    }
  } else if (code->windowed) {
    // Entered again while (or after) it runs: its window may still be returned to.
    Unwindow(exec, proc, true);
    code = proc.decoded.get();
  }
  if (code->entriesLeft != 0 && --code->entriesLeft == 0) {
    FuseDecoded(exec, proc, *code);
    proc.fusedEntry = code->instrs.data();
  } else if (code->dropAfterRun) {
    ++code->active;
  }
  // A window entered is the first one, from position 0.
  return code->instrs.data();
}

void LeavePlain(TPSInternalProcRec& proc) {
  DecodedCode* code = proc.decoded.get();
  if (!code || !code->dropAfterRun || code->active == 0 || --code->active != 0) return;
  proc.plainDropped = true;
  proc.droppedEntriesLeft = code->entriesLeft;
  proc.droppedBackJumpsLeft = code->backJumpsLeft;
  GiveBack(code->instrs);
  proc.decoded.reset();
}

const Instr* CountBackJump(TPSExec& exec, TPSInternalProcRec& proc, const Instr* jump) {
  DecodedCode* code = proc.decoded.get();
  const std::uint32_t position = jump->pos;
  if (code->backJumpsLeft != 0 && --code->backJumpsLeft == 0) {
    // Only the running body points into its window: it goes on in the whole form.
    if (code->windowed) {
      Unwindow(exec, proc, false);
      code = proc.decoded.get();
    }
    FuseDecoded(exec, proc, *code);
    proc.fusedEntry = code->instrs.data();
  }
  // A loop in a window left behind goes on in the form that took its place.
  const Instr* const first = code->instrs.data();
  const std::less<const Instr*> before;
  if (before(jump, first) || !before(jump, first + code->instrs.size())) jump = Lookup(*code, position);
  return jump;
}

}  // namespace velmora::engine
