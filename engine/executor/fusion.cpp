// Fused forms: runs of decoded instructions that the run loop does in one step.
//
// The compiler writes a stack machine's code: a comparison pushes a flag cell, compares
// into it, turns it into the jump flag, pops it and jumps; an expression pushes a
// temporary, assigns to it, calculates on it and pops it. This pass recognises those runs
// and gives their first instruction a fused form that does the same work without the
// traffic through the value stack.
//
// Nothing here has to be right for the run to be right: the types it infers for stack
// cells only choose which form to try. Every fused handler checks, before it changes
// anything, each condition under which one of the covered instructions would act
// differently from the plain typed operation (cell types, ranges, stack room, zero
// divisors, pointers) and runs the first covered instruction alone when one does not
// hold. The covered instructions stay in place for jumps into the run and for runs that
// step through the code (the debugger sees every instruction).
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/common/opcodes.h"
#include "engine/executor/debug_switches.h"
#include "engine/executor/decoded.h"
#include "engine/executor/exec.h"
#include "engine/executor/fastforms.h"

namespace velmora::engine {

namespace {

using BT = BaseType;

// What the pass knows of one stack cell: its type, and for a pointer cell the type of
// what it refers to (nullptr: not known).
struct AbsCell {
  const TPSTypeRec* type = nullptr;
  const TPSTypeRec* target = nullptr;
  bool operator==(const AbsCell&) const = default;
};

// The cells above the stack base before an instruction; `known` false when paths that
// meet there disagree on the depth.
struct AbsState {
  bool reached = false;
  bool known = true;
  std::vector<AbsCell> cells;  // cells[0] is slot 1
};

bool IsCode(const Instr& ins, InternalOp op) { return ins.baseOp == op; }
bool IsPushType(const Instr& ins) { return ins.baseOp == IPushTypeSmall || ins.baseOp == IPushType; }
bool IsAssign(const Instr& ins) { return ins.baseOp == IAssignFast || ins.baseOp == IAssign; }
bool IsCalc(const Instr& ins) { return ins.baseOp == ICalcFast || ins.baseOp == ICalc; }
bool IsCompare(const Instr& ins) { return ins.baseOp == ICompareFast || ins.baseOp == ICompare; }
bool IsSetFlag(const Instr& ins) { return ins.baseOp == ISetFlagU8 || ins.baseOp == ISetFlag; }
bool IsCondJump(const Instr& ins) {
  return ins.baseOp == ICondGotoU8 || ins.baseOp == ICondNotGotoU8 || ins.baseOp == ICondGoto ||
         ins.baseOp == ICondNotGoto;
}
bool IsCondNotJump(const Instr& ins) { return ins.baseOp == ICondNotGotoU8 || ins.baseOp == ICondNotGoto; }
// The step of a chain that assigns instead of calculating.
constexpr std::uint8_t kAssignStep = 0xFE;

bool IsSlotVar(const Operand& o) { return o.kind == OperandVar && o.var.global() == nullptr; }
bool SameVar(const Operand& x, const Operand& y) {
  return x.kind == OperandVar && y.kind == OperandVar && x.var.bits == y.var.bits;
}

// Types whose values fit a cell inline and own nothing: what a fused form may push and
// pop without the general rules.
bool PlainType(const TPSTypeRec* t) {
  if (!t || t->needsFinal || t->memSize > kInlineValueBytes || t->memSize == 0xFFFFFFFFu) return false;
  return t->code != BT::tcReturnAddress;
}

class Optimizer {
 public:
  Optimizer(TPSExec& exec, const TPSInternalProcRec& proc, DecodedCode& code)
      : exec_(exec), proc_(proc), code_(code), instrs_(code.instrs) {}

  void Run() {
    if (instrs_.empty()) return;
    ReadParameters();
    Infer();
    for (std::size_t k = 0; k < instrs_.size(); ++k) {
      if (!states_[k].reached || !states_[k].known) continue;
      TryFuse(k);
    }
    // Once the forms are known: a POP left alone joins the call-threaded forms around it.
    for (std::size_t k = 0; k < instrs_.size(); ++k) {
      if (states_[k].reached && states_[k].known) FusePopPush(k);
    }
  }

 private:
  // ---------------------------------------------------------------- cell types
  // The cells below the base from the public declaration: for a function the result
  // reference first, then the parameters in order, by value or by reference.
  void ReadParameters() {
    std::string_view text = proc_.exportDeclaration;
    bool first = true;
    while (!text.empty()) {
      const std::size_t end = text.find(' ');
      const std::string_view word = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (word.empty()) continue;
      if (first) {
        first = false;
        std::int64_t result = -1;
        std::from_chars(word.data(), word.data() + word.size(), result);
        if (result >= 0 && result < exec_.TypeCount()) {
          below_.push_back({exec_.PointerType(), exec_.TypeAt(static_cast<std::uint32_t>(result))});
        }
        continue;
      }
      std::uint32_t type = 0xFFFFFFFF;
      std::from_chars(word.data() + 1, word.data() + word.size(), type);
      const TPSTypeRec* t = type < exec_.TypeCount() ? exec_.TypeAt(type) : nullptr;
      if (word.front() == '@') {
        below_.push_back({t, nullptr});
      } else {
        below_.push_back({exec_.PointerType(), t});
      }
    }
  }

  // The cell a slot operand names in a state; nullptr when unknown.
  const AbsCell* SlotCell(const AbsState& st, std::uint32_t offset) const {
    const auto signedOffset = static_cast<std::int32_t>(offset);
    if (signedOffset > 0) {
      return static_cast<std::size_t>(signedOffset) <= st.cells.size() ? &st.cells[signedOffset - 1] : nullptr;
    }
    if (signedOffset < 0 && proc_.index != exec_.MainProcIndex()) {
      const std::size_t k = static_cast<std::size_t>(-static_cast<std::int64_t>(signedOffset)) - 1;
      return k < below_.size() ? &below_[k] : nullptr;
    }
    return nullptr;
  }

  // The type of the value an operand names, pointers followed when `follow`.
  const TPSTypeRec* OperandType(const AbsState& st, const Operand& o, bool follow) const {
    const TPSTypeRec* t = nullptr;
    const TPSTypeRec* target = nullptr;
    if (o.kind == OperandConst) return o.constant->type;
    if (Cell* g = o.var.global()) {
      t = g->type;
    } else if (const AbsCell* c = SlotCell(st, o.var.offset())) {
      t = c->type;
      target = c->target;
    }
    if (!t) return nullptr;
    if (t->code == BT::tcPointer && (follow || o.kind != OperandVar)) t = target;
    if (!t || o.kind == OperandVar) return t;
    t = ElementType(t, o.kind == OperandVarIndexConst ? std::optional<std::uint32_t>(o.index) : std::nullopt);
    if (t && t->code == BT::tcPointer && follow) return nullptr;
    return t;
  }

  static const TPSTypeRec* ElementType(const TPSTypeRec* t, std::optional<std::uint32_t> index) {
    switch (t->code) {
      case BT::tcDynArray: case BT::tcStaticArray: return t->element;
      case BT::tcRecord:
        return index && *index < t->fields.size() ? t->fields[*index] : nullptr;
      default: return nullptr;
    }
  }

  // Forward pass over the code: the stack's cells before every instruction.
  void Infer() {
    states_.assign(instrs_.size(), AbsState{});
    std::vector<std::size_t> work;
    auto flow = [&](std::size_t to, const AbsState& st) {
      AbsState& s = states_[to];
      if (!s.reached) {
        s = st;
        s.reached = true;
        work.push_back(to);
        return;
      }
      if (!s.known) return;
      bool changed = false;
      if (!st.known || st.cells.size() != s.cells.size()) {
        s.known = false;
        s.cells.clear();
        changed = true;
      } else {
        // What both paths agree on stays known; only a real change goes round again.
        for (std::size_t i = 0; i < s.cells.size(); ++i) {
          const AbsCell merged{s.cells[i].type == st.cells[i].type ? s.cells[i].type : nullptr,
                               s.cells[i].target == st.cells[i].target ? s.cells[i].target : nullptr};
          if (!(merged == s.cells[i])) {
            s.cells[i] = merged;
            changed = true;
          }
        }
      }
      if (changed) work.push_back(to);
    };
    auto index = [&](const Instr* p) { return static_cast<std::size_t>(p - instrs_.data()); };
    flow(0, AbsState{true, true, {}});
    for (std::uint32_t position : FrameTargets()) {
      if (const Instr* t = code_.At(position)) flow(index(t), AbsState{true, false, {}});
    }
    while (!work.empty()) {
      const std::size_t k = work.back();
      work.pop_back();
      // One scratch state for the whole pass: its cells keep their room between visits.
      AbsState& st = scratch_;
      st.reached = states_[k].reached;
      st.known = states_[k].known;
      st.cells.assign(states_[k].cells.begin(), states_[k].cells.end());
      const Instr& ins = instrs_[k];
      bool falls = true;
      auto pop = [&](std::size_t n) {
        if (st.cells.size() < n) {
          st.known = false;
          st.cells.clear();
        } else {
          st.cells.resize(st.cells.size() - n);
        }
      };
      if (st.known) {
        switch (ins.baseOp) {
          case IPushType: case IPushTypeSmall: st.cells.push_back({exec_.TypeAt(ins.arg[0]), nullptr}); break;
          case IPush: st.cells.push_back({OperandType(st, ins.a, true), nullptr}); break;
          case IPushVar: case IPushVarFast:
            st.cells.push_back({exec_.PointerType(), OperandType(st, ins.a, true)});
            break;
          case IPop: pop(1); break;
          case IPopGoto: pop(1); break;
          case IPop2Goto: pop(2); break;
          case ISetPointer: case ISetCopyPointer:
            if (IsSlotVar(ins.a)) {
              if (AbsCell* c = const_cast<AbsCell*>(SlotCell(st, ins.a.var.offset()))) {
                const Operand src = ins.b;
                const TPSTypeRec* raw = OperandType(st, src, false);
                if (raw && raw->code == BT::tcPointer) raw = nullptr;
                if (static_cast<std::int32_t>(ins.a.var.offset()) > 0) c->target = raw;
              }
            }
            break;
          default: break;
        }
      }
      switch (ins.baseOp) {
        case IGoto: case IRet: case IOutOfRange: case IFail: case IPopGoto: case IPop2Goto:
          falls = false;
          break;
        case ILink:
          falls = false;
          flow(index(ins.jump), st);
          break;
        default: break;
      }
      if (ins.jump && ins.baseOp != ILink) flow(index(ins.jump), st);
      if (falls && k + 1 < instrs_.size()) flow(k + 1, st);
    }
  }

  // Every position an exception frame may continue at: reached with a stack the pass
  // does not follow.
  std::vector<std::uint32_t> FrameTargets() const {
    std::vector<std::uint32_t> out;
    for (const Instr& ins : instrs_) {
      if (ins.baseOp != IPushExcept) continue;
      for (std::uint32_t at : ins.arg) {
        if (at != kNoFrameOffset) out.push_back(at);
      }
    }
    return out;
  }

  // ---------------------------------------------------------------- operands
  // A pointer cell pushed and set inside the run being fused: its slot, the operand it
  // was set to and that operand's type. Later operands through the cell become longer
  // paths from the operand, so the cell itself need not exist.
  struct Virtual {
    std::uint32_t slot = 0;
    const FastOperand* path = nullptr;
    const TPSTypeRec* type = nullptr;
  };

  // The fast form of an operand; false when it has none. `follow` as the instruction
  // takes it (false for SETPOINTER's source); `type` receives the value's type.
  bool MakeOperand(const AbsState& st, const Operand& o, bool follow, FastOperand& out,
                   const Virtual* v = nullptr, const TPSTypeRec** type = nullptr) const {
    if (!MakeOperandPath(st, o, follow, out, v, type)) return false;
    if (out.steps == 0 && follow) out.mode = out.fixed ? FastOperand::kFixed : FastOperand::kSlot;
    MarkElement(out);
    return true;
  }

  // A typed path that indexes a dynamic array by a variable, then only takes record
  // fields, whose offsets add up to one.
  static void MarkElement(FastOperand& o) {
    o.element = false;
    o.tail = 0;
    if (!o.typed || o.steps == 0 || o.step[0].container != BT::tcDynArray || !o.step[0].byVar) return;
    std::uint32_t tail = 0;
    for (std::uint8_t i = 1; i < o.steps; ++i) {
      if (o.step[i].container != BT::tcRecord) return;
      tail += o.step[i].size;
    }
    o.element = true;
    o.tail = tail;
  }

  bool MakeOperandPath(const AbsState& st, const Operand& o, bool follow, FastOperand& out,
                       const Virtual* v, const TPSTypeRec** type) const {
    out = FastOperand{};
    const TPSTypeRec* t = nullptr;
    if (o.kind == OperandConst) {
      out.fixed = true;
      out.constant = true;
      out.data = o.constant->data;
      out.type = o.constant->type;
      out.code = out.type->code;
      if (type) *type = out.type;
      return PlainOrString(out.type);
    }
    if (v && v->path && !o.var.global() && o.var.offset() == v->slot) {
      // Through the pointer the run set: that operand's path, then this one's index.
      out = *v->path;
      t = v->type;
    } else if (Cell* g = o.var.global()) {
      out.fixed = true;
      out.data = g->data;
      out.type = g->type;
      t = g->type;
      if (t->code == BT::tcPointer && (follow || o.kind != OperandVar)) return false;
    } else {
      const AbsCell* c = SlotCell(st, o.var.offset());
      if (!c || !c->type) return false;
      out.slot = o.var.offset();
      t = c->type;
      if (t->code == BT::tcPointer && (follow || o.kind != OperandVar)) {
        t = c->target;
        out.viaPointer = true;
        if (!t) return false;
      }
    }
    if (o.kind != OperandVar) {
      if (out.steps == FastOperand::kMaxSteps) return false;
      if (out.steps == 0) {
        out.typed = true;
        out.rootType = t;
      }
      FastOperand::Step& s = out.step[out.steps++];
      DescribeStep(t, o, s);
      if (!s.element) out.typed = false;
      if (o.kind == OperandVarIndexConst) {
        s.index = o.index;
        t = ElementType(t, o.index);
      } else {
        s.byVar = true;
        if (Cell* g = o.indexVar.global()) {
          s.fixedIndex = true;
          s.indexData = g->data;
          s.indexCode = g->code;
        } else {
          const AbsCell* c = SlotCell(st, o.indexVar.offset());
          if (!c || !c->type) return false;
          s.index = o.indexVar.offset();
          s.indexCode = c->type->code;
        }
        if (s.indexCode != BT::tcS32 && s.indexCode != BT::tcU32 && s.indexCode != BT::tcU8) return false;
        t = ElementType(t, std::nullopt);
      }
      if (!t) return false;
    }
    if (type) *type = t;
    out.code = t->code;
    out.valueType = t;
    if (!follow) return true;
    if (t->code == BT::tcPointer) return false;
    return PlainOrString(t);
  }

  // What a typed path needs to index a container of type t; s.element stays nullptr
  // when the step cannot be typed.
  static void DescribeStep(const TPSTypeRec* t, const Operand& o, FastOperand::Step& s) {
    s.container = t->code;
    s.element = nullptr;
    switch (t->code) {
      case BT::tcDynArray: case BT::tcStaticArray:
        if (t->element && t->element->code != BT::tcPointer && t->element->memSize != 0xFFFFFFFFu) {
          s.element = t->element;
          s.size = t->element->memSize;
          s.count = t->count;
        }
        break;
      case BT::tcRecord:
        if (o.kind == OperandVarIndexConst && o.index < t->fields.size() &&
            t->fields[o.index]->code != BT::tcPointer) {
          s.element = t->fields[o.index];
          s.size = t->fieldOffsets[o.index];
        }
        break;
      default:
        break;
    }
  }

  static bool PlainOrString(const TPSTypeRec* t) {
    return PlainType(t) || t->code == BT::tcAnsiString;
  }

  // ---------------------------------------------------------------- patterns
  FastArgs& NewArgs() {
    return code_.fused.Add();
  }

  void Set(std::size_t k, InternalOp op, std::size_t span, FastArgs* fx) {
    Instr& ins = instrs_[k];
    ins.op = op;
    ins.span = static_cast<std::uint8_t>(span);
    ins.fx = fx;
    if (fx) fx->next = k + span < instrs_.size() ? &instrs_[k + span] : nullptr;
  }

  bool Has(std::size_t k, std::size_t n) const { return k + n <= instrs_.size(); }

  // POPs at k.. (at most `max`): how many.
  std::size_t PopRun(std::size_t k, std::size_t max) const {
    std::size_t n = 0;
    while (n < max && k + n < instrs_.size() && IsCode(instrs_[k + n], IPop)) ++n;
    return n;
  }

  // PUSHTYPE pointer; SETPOINTER top: P. The path of P, for the operands that follow.
  bool VirtualPointer(std::size_t k, Virtual& v, FastOperand& path) const {
    if (!Has(k, 2) || !IsPushType(instrs_[k])) return false;
    // A pointer cell that PUSHTYPE makes and SETPOINTER sets owns nothing.
    const TPSTypeRec* t = exec_.TypeAt(instrs_[k].arg[0]);
    if (t->code != BT::tcPointer || t->memSize > kInlineValueBytes) return false;
    const Instr& set = instrs_[k + 1];
    if (!IsCode(set, ISetPointer) || !IsSlotVar(set.a) || set.b.kind == OperandConst) return false;
    const AbsState& st = states_[k + 1];
    if (!st.reached || !st.known || set.a.var.offset() != st.cells.size()) return false;
    const TPSTypeRec* target = nullptr;
    if (!MakeOperand(st, set.b, false, path, nullptr, &target)) return false;
    if (target->code == BT::tcPointer) {
      // A pointer cell passes on what it refers to.
      if (set.b.kind != OperandVar || set.b.var.global()) return false;
      const AbsCell* c = SlotCell(st, set.b.var.offset());
      if (!c || !c->target || c->target->code == BT::tcPointer) return false;
      target = c->target;
    }
    v.slot = set.a.var.offset();
    v.path = &path;
    v.type = target;
    return true;
  }

  void TryFuse(std::size_t k) {
    if (FuseStrGet(k) || FuseTempI32(k)) return;
    if (FuseArgCall(k) || FuseChainRet(k)) {
      Specialise(instrs_[k]);
      return;
    }
    if (FuseCmp2Branch(k) || FuseCmpBranch(k) || FuseBoolBranch(k) || FusePushCalc(k) || FusePushVarCall(k) ||
        FuseStepJump(k) || FuseCmpJump(k) || FuseArith(k) || FusePushPtr(k) ||
        FusePushTypes(k) || FusePops(k) || FuseGotoRet(k)) {
      Specialise(instrs_[k]);
    }
  }

  // The 32-bit integer (and Double) cases of the common forms get handlers of their own.
  static void Specialise(Instr& ins) {
    const FastArgs* f = ins.fx;
    if (!f) return;
    switch (ins.op) {
      case IXAssign: case IXCalc: {
        if (f->op == 0xFF) break;
        bool chain = f->steps > 0;
        for (std::uint8_t i = 0; i < f->steps; ++i) chain = chain && Chains(f->d.code, f->step[i].op, f->step[i].src.code);
        if (chain) ins.op = IntCode(f->d.code) ? IXChainI32 : IXChainD;
        break;
      }
      case IXCmpBranch:
        if ((IntCode(f->l.code) && IntCode(f->r.code)) || (ByteCompare(f->l.code) && f->r.code == f->l.code) ||
            (FloatCode(f->l.code) && FloatSource(f->r.code))) {
          ins.op = IXCmpBranchI32;
        }
        break;
      case IXCmpJump:
        if (IntCode(f->l.code) && IntCode(f->r.code)) ins.op = IXCmpJumpI32;
        break;
      case IXStepJump:
        if (IntCode(f->l.code) && IntCode(f->r.code)) ins.op = IXStepJumpI32;
        break;
      case IXPushCalc: {
        bool all = IntCode(f->d.code) && IntCode(f->l.code);
        for (std::uint8_t i = 0; i < f->steps; ++i) all = all && IntCode(f->step[i].src.code);
        if (all) ins.op = IXPushCalcI32;
        break;
      }
      case IXPushPtr:
        break;
      default:
        break;
    }
    if (FastFn fn = fast::ChooseFastFn(ins)) {
      const_cast<FastArgs*>(f)->fn = fn;
      ins.fn = fn;
      ins.op = IXFn;
    } else if (ins.op == IXCmpBranchI32 && (!IntCode(f->l.code) || f->pushes != 1)) {
      ins.op = IXCmpBranch;  // the in-loop form compares 32-bit integers, one flag pushed
    }
  }

  // [PUSHTYPE flag] [PUSHTYPE pointer; SETPOINTER] COMPARE into flag: L op R [POP]
  // SETFLAG [NOT] flag; POP; FLAGGOTO.
  bool FuseCmpBranch(std::size_t k) {
    if (!Has(k, 5) || !IsPushType(instrs_[k])) return false;
    const TPSTypeRec* flagType = exec_.TypeAt(instrs_[k].arg[0]);
    if (flagType->code != BT::tcU8 || !PlainType(flagType)) return false;
    const std::uint32_t flagSlot = static_cast<std::uint32_t>(states_[k].cells.size() + 1);
    std::size_t j = k + 1;
    Virtual v;
    FastOperand path;
    const bool viaPointer = VirtualPointer(j, v, path);
    if (viaPointer) j += 2;
    if (!Has(j, 4)) return false;
    const Instr& cmp = instrs_[j];
    if (!IsCompare(cmp) || cmp.sub > CmpEqual || !IsSlotVar(cmp.a) || cmp.a.var.offset() != flagSlot) return false;
    std::size_t m = j + 1;
    if (viaPointer) {
      if (!IsCode(instrs_[m], IPop)) return false;
      ++m;
    }
    if (!Has(m, 3)) return false;
    const Instr& set = instrs_[m];
    if (!IsSetFlag(set) || !SameVar(set.a, cmp.a) || !IsCode(instrs_[m + 1], IPop) ||
        !IsCode(instrs_[m + 2], IFlagGoto)) {
      return false;
    }
    FastArgs& fx = NewArgs();
    const AbsState& st = states_[j];
    if (!MakeOperand(st, cmp.b, true, fx.l, viaPointer ? &v : nullptr) ||
        !MakeOperand(st, cmp.c, true, fx.r, viaPointer ? &v : nullptr) || !Comparable(fx.l.code, fx.r.code)) {
      code_.fused.pop_back();
      return false;
    }
    fx.op = cmp.sub;
    fx.invert = set.sub ? 1 : 0;
    fx.target = instrs_[m + 2].jump;
    fx.topSlot = flagSlot;
    fx.pushes = viaPointer ? 2 : 1;
    Set(k, IXCmpBranch, m + 3 - k, &fx);
    return true;
  }

  // PUSHTYPE a; COMPARE a: L1 op R1; PUSHTYPE b; COMPARE b: L2 op R2; CALC a AND/OR b;
  // POP; SETFLAG [NOT] a; POP; FLAGGOTO: a range test, both comparisons always made.
  bool FuseCmp2Branch(std::size_t k) {
    if (!Has(k, 9)) return false;
    const Instr* in = &instrs_[k];
    if (!IsPushType(in[0]) || !IsCompare(in[1]) || !IsPushType(in[2]) || !IsCompare(in[3]) ||
        !IsCalc(in[4]) || !IsCode(in[5], IPop) || !IsSetFlag(in[6]) || !IsCode(in[7], IPop) ||
        !IsCode(in[8], IFlagGoto)) {
      return false;
    }
    const TPSTypeRec* a = exec_.TypeAt(in[0].arg[0]);
    const TPSTypeRec* b = exec_.TypeAt(in[2].arg[0]);
    const std::uint32_t aSlot = static_cast<std::uint32_t>(states_[k].cells.size() + 1);
    if (a->code != BT::tcU8 || b->code != BT::tcU8 || in[1].sub > CmpEqual || in[3].sub > CmpEqual ||
        (in[4].sub != CalcAnd && in[4].sub != CalcOr) || !IsSlotVar(in[1].a) || in[1].a.var.offset() != aSlot ||
        !IsSlotVar(in[3].a) || in[3].a.var.offset() != aSlot + 1 || !IsSlotVar(in[4].a) ||
        in[4].a.var.offset() != aSlot || !IsSlotVar(in[4].b) || in[4].b.var.offset() != aSlot + 1 ||
        !SameVar(in[6].a, in[1].a)) {
      return false;
    }
    FastArgs& fx = NewArgs();
    if (!MakeOperand(states_[k + 1], in[1].b, true, fx.l) || !MakeOperand(states_[k + 1], in[1].c, true, fx.r) ||
        !Comparable(fx.l.code, fx.r.code) || !MakeOperand(states_[k + 3], in[3].b, true, fx.d) ||
        !MakeOperand(states_[k + 3], in[3].c, true, fx.step[0].src) || !Comparable(fx.d.code, fx.step[0].src.code)) {
      code_.fused.pop_back();
      return false;
    }
    fx.op = in[1].sub;
    fx.step[0].op = in[3].sub;
    fx.step[1].op = in[4].sub;
    fx.invert = in[6].sub ? 1 : 0;
    fx.topSlot = aSlot;
    fx.target = in[8].jump;
    Set(k, IXCmp2Branch, 9, &fx);
    return true;
  }

  // PUSHTYPE flag; ASSIGN flag, X; BNOT flag; SETFLAG [NOT] flag; POP; FLAGGOTO.
  bool FuseBoolBranch(std::size_t k) {
    if (!Has(k, 6) || !IsPushType(instrs_[k])) return false;
    const TPSTypeRec* flagType = exec_.TypeAt(instrs_[k].arg[0]);
    if (flagType->code != BT::tcU8 || !PlainType(flagType)) return false;
    const std::uint32_t flagSlot = static_cast<std::uint32_t>(states_[k].cells.size() + 1);
    const Instr& assign = instrs_[k + 1];
    const Instr& bnot = instrs_[k + 2];
    const Instr& set = instrs_[k + 3];
    if (!IsAssign(assign) || !IsSlotVar(assign.a) || assign.a.var.offset() != flagSlot ||
        !IsCode(bnot, IBoolNot) || !SameVar(bnot.a, assign.a) || !IsSetFlag(set) ||
        !SameVar(set.a, assign.a) || !IsCode(instrs_[k + 4], IPop) || !IsCode(instrs_[k + 5], IFlagGoto)) {
      return false;
    }
    FastArgs& fx = NewArgs();
    if (!MakeOperand(states_[k + 1], assign.b, true, fx.l) || fx.l.code != BT::tcU8) {
      code_.fused.pop_back();
      return false;
    }
    // The flag is the Boolean's negation; SETFLAG NOT negates once more.
    fx.invert = set.sub ? 0 : 1;
    fx.target = instrs_[k + 5].jump;
    fx.topSlot = flagSlot;
    Set(k, IXBoolBranch, 6, &fx);
    return true;
  }

  // [PUSHTYPE a] PUSHTYPE t [PUSHTYPE pointer; SETPOINTER] ASSIGN top, X [POP]; CALC top
  // op Y ...: a temporary made and calculated on (the pointer, if any, only for X).
  bool FusePushCalc(std::size_t k) {
    std::size_t j = k;
    FastArgs probe;
    Virtual v;
    FastOperand path;
    bool viaPointer = false;
    while (Has(j, 1) && IsPushType(instrs_[j]) && probe.pushes < 2) {
      if (probe.pushes > 0 && VirtualPointer(j, v, path)) {
        viaPointer = true;
        break;
      }
      const TPSTypeRec* t = exec_.TypeAt(instrs_[j].arg[0]);
      if (!PlainType(t)) return false;
      probe.pushType[probe.pushes++] = const_cast<TPSTypeRec*>(t);
      ++j;
    }
    if (!viaPointer && Has(j, 2) && probe.pushes > 0 && VirtualPointer(j, v, path)) viaPointer = true;
    if (viaPointer) j += 2;
    if (probe.pushes == 0 || !Has(j, 1)) return false;
    const TPSTypeRec* top = probe.pushType[probe.pushes - 1];
    const std::uint32_t topSlot = static_cast<std::uint32_t>(states_[k].cells.size() + probe.pushes);
    const Instr& assign = instrs_[j];
    if (!IsAssign(assign) || !IsSlotVar(assign.a) || assign.a.var.offset() != topSlot) return false;
    if (!ValueKind(top->code)) return false;
    FastArgs& fx = NewArgs();
    fx.pushes = probe.pushes;
    fx.vptr = viaPointer ? 1 : 0;
    std::copy(std::begin(probe.pushType), std::end(probe.pushType), std::begin(fx.pushType));
    fx.topSlot = topSlot;
    fx.d.code = top->code;
    if (!MakeOperand(states_[j], assign.b, true, fx.l, viaPointer ? &v : nullptr) ||
        !Assignable(top->code, fx.l.code)) {
      code_.fused.pop_back();
      return false;
    }
    std::size_t m = j + 1;
    if (viaPointer) {
      if (!Has(m, 1) || !IsCode(instrs_[m], IPop)) {
        code_.fused.pop_back();
        return false;
      }
      ++m;
    }
    // A 32-bit temporary takes one CALC: the call-threaded forms do the rest one by one.
    const std::uint8_t maxSteps = IntCode(top->code) && !viaPointer && Threadable(fx.l) ? 1 : 3;
    while (Has(m, 1) && fx.steps < maxSteps && IsCalc(instrs_[m]) && IsSlotVar(instrs_[m].a) &&
           instrs_[m].a.var.offset() == topSlot) {
      FastArgs::CalcStep& s = fx.step[fx.steps];
      s.op = instrs_[m].sub;
      if (!MakeOperand(states_[m], instrs_[m].b, true, s.src) || !Calculable(top->code, s.op, s.src.code)) break;
      ++fx.steps;
      ++m;
    }
    if (fx.steps == 0 && probe.pushes == 1 && !viaPointer && !Has(m, 1)) {
      code_.fused.pop_back();
      return false;
    }
    Set(k, IXPushCalc, m - k, &fx);
    return true;
  }

  // PUSHTYPE t; ASSIGN t, X; CALC t op Y [CALC t op Z]; CALC D op t (or ASSIGN D, t);
  // POP: a 32-bit temporary used once, with fixed or plain-slot operands.
  bool FuseTempI32(std::size_t k) {
    if (!Has(k, 5) || !IsPushType(instrs_[k])) return false;
    TPSTypeRec* temp = exec_.TypeAt(instrs_[k].arg[0]);
    if (!PlainType(temp) || !IntCode(temp->code)) return false;
    const std::uint32_t topSlot = static_cast<std::uint32_t>(states_[k].cells.size() + 1);
    const auto onTemp = [&](const Operand& o) { return IsSlotVar(o) && o.var.offset() == topSlot; };
    const Instr& assign = instrs_[k + 1];
    if (!IsAssign(assign) || !onTemp(assign.a)) return false;
    FastArgs& fx = NewArgs();
    fx.pushType[0] = temp;
    fx.pushes = 1;
    fx.topSlot = topSlot;
    fx.r.code = temp->code;  // the temporary's own type: its steps' signedness
    std::size_t m = k + 2;
    bool ok = MakeOperand(states_[k + 1], assign.b, true, fx.l) && IntCode(fx.l.code);
    while (ok && fx.steps < 2 && Has(m, 1) && IsCalc(instrs_[m]) && onTemp(instrs_[m].a)) {
      FastArgs::CalcStep& s = fx.step[fx.steps];
      s.op = instrs_[m].sub;
      ok = MakeOperand(states_[m], instrs_[m].b, true, s.src) && Chains(temp->code, s.op, s.src.code);
      ++fx.steps;
      ++m;
    }
    ok = ok && fx.steps > 0 && Has(m, 2) && IsCode(instrs_[m + 1], IPop);
    if (ok) {
      const Instr& last = instrs_[m];
      const bool assigns = IsAssign(last);
      ok = (assigns || IsCalc(last)) && last.a.kind != OperandConst && !onTemp(last.a) && onTemp(last.b) &&
           MakeOperand(states_[m], last.a, true, fx.d) && IntCode(fx.d.code) &&
           (assigns || last.sub <= CalcXor);
      fx.op = assigns ? kAssignStep : last.sub;
    }
    FastFn fn = ok ? fast::ChooseTempFn(fx) : nullptr;
    if (!fn) {
      code_.fused.pop_back();
      return false;
    }
    Set(k, IXFn, m + 2 - k, &fx);
    fx.fn = fn;
    instrs_[k].fn = fn;
    return true;
  }

  // The inferred base types of the top n cells before instruction k, top first, when
  // all of them own nothing; false otherwise.
  bool PlainCodes(std::size_t k, std::size_t n, std::uint8_t* codes) const {
    const AbsState& st = states_[k];
    if (n > 4 || n > st.cells.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const TPSTypeRec* t = st.cells[st.cells.size() - 1 - i].type;
      if (!t || t->memSize > kInlineValueBytes || (t->needsFinal && t->code != BT::tcPointer)) return false;
      codes[i] = static_cast<std::uint8_t>(t->code);
    }
    return true;
  }

  // c := s[i]: PUSHTYPE Char (R); PUSHTYPE S32 (I); ASSIGN I, X; PUSHTYPE pointer;
  // SETPOINTER to it: S; PUSHVAR R; CALL STRGET; POP POP POP; ASSIGN c, R; POP.
  bool FuseStrGet(std::size_t k) {
    if (!Has(k, 12)) return false;
    const Instr* in = &instrs_[k];
    if (!IsPushType(in[0]) || !IsPushType(in[1]) || !IsAssign(in[2]) || !IsPushType(in[3]) ||
        !IsCode(in[4], ISetPointer) || !(IsCode(in[5], IPushVarFast) || IsCode(in[5], IPushVar)) ||
        !IsCode(in[6], ICallStrGet) || !IsCode(in[7], IPop) || !IsCode(in[8], IPop) || !IsCode(in[9], IPop) ||
        !IsAssign(in[10]) || !IsCode(in[11], IPop)) {
      return false;
    }
    const TPSTypeRec* r = exec_.TypeAt(in[0].arg[0]);
    const TPSTypeRec* i = exec_.TypeAt(in[1].arg[0]);
    const TPSTypeRec* p = exec_.TypeAt(in[3].arg[0]);
    const std::uint32_t rSlot = static_cast<std::uint32_t>(states_[k].cells.size() + 1);
    if (r->code != BT::tcChar || i->code != BT::tcS32 || p->code != BT::tcPointer ||
        p->memSize > kInlineValueBytes || !IsSlotVar(in[2].a) || in[2].a.var.offset() != rSlot + 1 ||
        !IsSlotVar(in[4].a) || in[4].a.var.offset() != rSlot + 2 || in[4].b.kind == OperandConst ||
        !IsSlotVar(in[5].a) || in[5].a.var.offset() != rSlot || !IsSlotVar(in[10].b) ||
        in[10].b.var.offset() != rSlot) {
      return false;
    }
    FastArgs& fx = NewArgs();
    const TPSTypeRec* text = nullptr;
    if (!MakeOperand(states_[k + 2], in[2].b, true, fx.l) || !IntCode(fx.l.code) ||
        !MakeOperand(states_[k + 4], in[4].b, false, fx.r, nullptr, &text) ||
        !MakeOperand(states_[k + 10], in[10].a, true, fx.d) || fx.d.code != BT::tcChar) {
      code_.fused.pop_back();
      return false;
    }
    fx.topSlot = rSlot;
    Set(k, IXStrGet, 12, &fx);
    return true;
  }

  // [POP POP] PUSHTYPE [PUSHTYPE]; ASSIGN top, X; CALC top op Y ...; PUSHVAR R; CALL
  // script: the arguments of a call (32-bit integers) and the call.
  bool FuseArgCall(std::size_t k) {
    const std::size_t pre = PopRun(k, 2);
    std::size_t j = k + pre;
    std::uint8_t preCodes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (pre && !PlainCodes(k, pre, preCodes)) return false;
    FastArgs probe;
    while (Has(j, 1) && IsPushType(instrs_[j]) && probe.pushes < 2) {
      TPSTypeRec* t = exec_.TypeAt(instrs_[j].arg[0]);
      if (!PlainType(t)) return false;
      probe.pushType[probe.pushes++] = t;
      ++j;
    }
    if (probe.pushes == 0 || !Has(j, 3)) return false;
    const TPSTypeRec* top = probe.pushType[probe.pushes - 1];
    if (!IntCode(top->code)) return false;
    const std::size_t depth = states_[k].cells.size() - pre;
    const std::uint32_t topSlot = static_cast<std::uint32_t>(depth + probe.pushes);
    const Instr& assign = instrs_[j];
    if (!IsAssign(assign) || !IsSlotVar(assign.a) || assign.a.var.offset() != topSlot) return false;
    FastArgs& fx = NewArgs();
    fx = probe;
    fx.prePops = static_cast<std::uint8_t>(pre);
    std::copy(std::begin(preCodes), std::end(preCodes), std::begin(fx.prePopCodes));
    fx.topSlot = topSlot;
    fx.d.code = top->code;
    if (!MakeOperand(states_[j], assign.b, true, fx.l) || !IntCode(fx.l.code) || fx.l.mode == FastOperand::kPath) {
      code_.fused.pop_back();
      return false;
    }
    std::size_t m = j + 1;
    while (Has(m, 1) && fx.steps < 3 && IsCalc(instrs_[m]) && IsSlotVar(instrs_[m].a) &&
           instrs_[m].a.var.offset() == topSlot) {
      FastArgs::CalcStep& s = fx.step[fx.steps];
      s.op = instrs_[m].sub;
      if (!MakeOperand(states_[m], instrs_[m].b, true, s.src) || !Chains(top->code, s.op, s.src.code) ||
          s.src.mode == FastOperand::kPath) {
        break;
      }
      ++fx.steps;
      ++m;
    }
    if (!Has(m, 2)) {
      code_.fused.pop_back();
      return false;
    }
    const Instr& push = instrs_[m];
    const Instr& call = instrs_[m + 1];
    if (!(IsCode(push, IPushVarFast) || IsCode(push, IPushVar)) || !IsSlotVar(push.a) ||
        static_cast<std::int32_t>(push.a.var.offset()) > static_cast<std::int32_t>(topSlot) ||
        !IsCode(call, ICallScript)) {
      code_.fused.pop_back();
      return false;
    }
    fx.r.slot = push.a.var.offset();
    fx.callee = static_cast<TPSInternalProcRec*>(exec_.ProcAt(call.arg[0]));
    Set(k, IXArgCall, m + 2 - k, &fx);
    return true;
  }

  // [POP POP] ASSIGN or CALC on a 32-bit integer or Double, the CALCs after it on the same
  // destination, [POPs], then RET or a GOTO to RET.
  bool FuseChainRet(std::size_t k) {
    const std::size_t pre = PopRun(k, 2);
    const std::size_t j = k + pre;
    std::uint8_t preCodes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if ((pre && !PlainCodes(k, pre, preCodes)) || !Has(j, 2)) return false;
    const Instr& ins = instrs_[j];
    if (!(IsAssign(ins) || (IsCalc(ins) && ins.a.kind != OperandConst))) return false;
    const AbsState& st = states_[j];
    FastArgs& fx = NewArgs();
    fx.op = IsAssign(ins) ? kAssignStep : ins.sub;
    if (!MakeOperand(st, ins.a, true, fx.d) || !MakeOperand(st, ins.b, true, fx.step[0].src) ||
        !Chains(fx.d.code, fx.op, fx.step[0].src.code)) {
      code_.fused.pop_back();
      return false;
    }
    fx.step[0].op = fx.op;
    fx.steps = 1;
    std::size_t m = j + 1;
    while (fx.steps < 3 && Has(m, 1) && IsCalc(instrs_[m]) && SameOperand(instrs_[m].a, ins.a)) {
      FastArgs::CalcStep& s = fx.step[fx.steps];
      s.op = instrs_[m].sub;
      if (!MakeOperand(states_[m], instrs_[m].b, true, s.src) || !Chains(fx.d.code, s.op, s.src.code)) break;
      ++fx.steps;
      ++m;
    }
    const std::size_t post = PopRun(m, 4);
    if (post && !PlainCodes(m, post, fx.popCodes)) {
      code_.fused.pop_back();
      return false;
    }
    m += post;
    const Instr* ret = Has(m, 1) ? &instrs_[m] : nullptr;
    if (ret && IsCode(*ret, ILink)) ret = ret->jump;
    if (ret && IsCode(*ret, IGoto)) ret = ret->jump;
    if (!ret || ret->baseOp != IRet) {
      code_.fused.pop_back();
      return false;
    }
    fx.prePops = static_cast<std::uint8_t>(pre);
    std::copy(std::begin(preCodes), std::end(preCodes), std::begin(fx.prePopCodes));
    fx.pops = static_cast<std::uint8_t>(post);
    fx.bareReturn = st.known && st.cells.size() == post;
    Set(k, IXChainRet, m - k, &fx);
    fx.next = ret;
    return true;
  }

  // PUSHVAR X; CALL script procedure.
  bool FusePushVarCall(std::size_t k) {
    if (!Has(k, 2)) return false;
    const Instr& push = instrs_[k];
    const Instr& call = instrs_[k + 1];
    if (!(IsCode(push, IPushVarFast) || IsCode(push, IPushVar)) || push.a.kind != OperandVar) return false;
    if (!IsCode(call, ICallScript)) return false;
    FastArgs& fx = NewArgs();
    fx.callee = static_cast<TPSInternalProcRec*>(exec_.ProcAt(call.arg[0]));
    // A fixed operand here names the global cell itself: PUSHVAR takes pointer cells
    // as they are.
    fx.l.fixed = push.a.var.global() != nullptr;
    if (fx.l.fixed) {
      fx.l.data = reinterpret_cast<std::uint8_t*>(push.a.var.global());
    } else {
      fx.l.slot = push.a.var.offset();
    }
    Set(k, IXPushVarCall, 2, &fx);
    return true;
  }

  // INC/DEC v or CALC v op w, then GOTO to a COMPARE into a flag and its conditional jump.
  bool FuseStepJump(std::size_t k) {
    if (!Has(k, 2)) return false;
    const Instr& step = instrs_[k];
    const Instr& jump = instrs_[k + 1];
    if (!IsCode(jump, IGoto)) return false;
    const Instr* loop = jump.jump;
    const std::size_t l = static_cast<std::size_t>(loop - instrs_.data());
    if (!Has(l, 2) || !states_[l].reached || !states_[l].known) return false;
    FastArgs& fx = NewArgs();
    const AbsState& st = states_[k];
    if (IsCode(step, IIncInt32) || IsCode(step, IDecInt32) || IsCode(step, IInc) || IsCode(step, IDec)) {
      if (!MakeOperand(st, step.a, true, fx.d) || !IntCode(fx.d.code)) {
        code_.fused.pop_back();
        return false;
      }
      fx.op = IsCode(step, IIncInt32) || IsCode(step, IInc) ? CalcAdd : CalcSub;
      fx.steps = 0;
    } else if (IsCalc(step) && step.a.kind != OperandConst) {
      if (!MakeOperand(st, step.a, true, fx.d) || !IntCode(fx.d.code) ||
          !MakeOperand(st, step.b, true, fx.step[1].src) || !IntCode(fx.step[1].src.code) ||
          (step.sub != CalcAdd && step.sub != CalcSub)) {
        code_.fused.pop_back();
        return false;
      }
      fx.op = step.sub;
      fx.steps = 1;
    } else {
      code_.fused.pop_back();
      return false;
    }
    if (!CmpJumpOperands(l, fx)) {
      code_.fused.pop_back();
      return false;
    }
    fx.loop = loop;
    Set(k, IXStepJump, 2, &fx);
    return true;
  }

  // COMPARE into a flag cell: L op R, then the conditional jump on that cell. Fills the
  // compare parts of fx (step[0].src is the flag cell).
  bool CmpJumpOperands(std::size_t l, FastArgs& fx) {
    const Instr& cmp = instrs_[l];
    const Instr& cj = instrs_[l + 1];
    if (!IsCompare(cmp) || cmp.sub > CmpEqual || !IsCondJump(cj) || !SameVar(cj.a, cmp.a)) return false;
    const AbsState& st = states_[l];
    FastOperand flag;
    if (!MakeOperand(st, cmp.a, true, flag) || flag.code != BT::tcU8 || flag.steps != 0) return false;
    FastOperand left, right;
    if (!MakeOperand(st, cmp.b, true, left) || !MakeOperand(st, cmp.c, true, right) ||
        !Comparable(left.code, right.code)) {
      return false;
    }
    fx.l = left;
    fx.r = right;
    fx.step[0].src = flag;
    fx.step[0].op = cmp.sub;
    fx.invert = IsCondNotJump(cj) ? 1 : 0;
    fx.target = cj.jump;
    return true;
  }

  bool FuseCmpJump(std::size_t k) {
    if (!Has(k, 2)) return false;
    FastArgs& fx = NewArgs();
    if (!CmpJumpOperands(k, fx)) {
      code_.fused.pop_back();
      return false;
    }
    Set(k, IXCmpJump, 2, &fx);
    return true;
  }

  // ASSIGN, CALC, INC and DEC with typed operands, each with the POPs that follow it,
  // optionally through a pointer the run pushes and sets first. An ASSIGN or CALC of a
  // 32-bit integer or Double destination takes the CALCs on the same destination that
  // follow it along (at most three steps in all).
  bool FuseArith(std::size_t k) {
    std::size_t j = k;
    Virtual v;
    FastOperand path;
    const bool viaPointer = VirtualPointer(k, v, path);
    if (viaPointer) j += 2;
    if (!Has(j, 1)) return false;
    const Instr& ins = instrs_[j];
    const AbsState& st = states_[j];
    const Virtual* through = viaPointer ? &v : nullptr;
    FastArgs& fx = NewArgs();
    InternalOp op;
    bool ok = false;
    if (IsAssign(ins)) {
      op = IXAssign;
      fx.op = kAssignStep;
      ok = MakeOperand(st, ins.a, true, fx.d, through) && MakeOperand(st, ins.b, true, fx.l, through) &&
           Assignable(fx.d.code, fx.l.code);
    } else if (IsCalc(ins) && ins.a.kind != OperandConst) {
      op = IXCalc;
      fx.op = ins.sub;
      ok = MakeOperand(st, ins.a, true, fx.d, through) && MakeOperand(st, ins.b, true, fx.l, through) &&
           Calculable(fx.d.code, ins.sub, fx.l.code);
    } else if ((IsCode(ins, IIncInt32) || IsCode(ins, IDecInt32)) && ins.a.kind != OperandConst) {
      op = IXIncDec;
      fx.op = IsCode(ins, IIncInt32) ? CalcAdd : CalcSub;
      ok = MakeOperand(st, ins.a, true, fx.d, through) && IntCode(fx.d.code);
    } else if (IsCode(ins, INeg) && ins.a.kind != OperandConst) {
      op = IXCalc;
      fx.op = 0xFF;  // negation
      ok = MakeOperand(st, ins.a, true, fx.d, through) && (IntCode(fx.d.code) || fx.d.code == BT::tcDouble);
    }
    if (!ok) {
      code_.fused.pop_back();
      return false;
    }
    std::size_t m = j + 1;
    if (op == IXAssign || op == IXCalc) {
      fx.step[0] = {fx.op, fx.l};
      fx.steps = 1;
      // The CALCs that follow on the same destination, while all of them chain. Steps that
      // each have a call-threaded form run faster one by one: those stay apart.
      // 32-bit steps on fixed or plain-slot operands have a sequence form of their own.
      bool divisorTaken = false;
      const bool isSigned = fx.d.code == BT::tcS32;
      const bool sequence = !viaPointer && IntCode(fx.d.code) && FixedOrSlot(fx.d) &&
                            fast::SeqStepFits(fx.op, fx.l, isSigned, divisorTaken);
      if (!viaPointer && Chains(fx.d.code, fx.op, fx.l.code) && (sequence || !StepsApart(st, ins))) {
        while (fx.steps < 3 && Has(m, 1) && IsCalc(instrs_[m]) && SameOperand(instrs_[m].a, ins.a)) {
          FastArgs::CalcStep& s = fx.step[fx.steps];
          s.op = instrs_[m].sub;
          if (!MakeOperand(states_[m], instrs_[m].b, true, s.src) || !Chains(fx.d.code, s.op, s.src.code) ||
              (sequence && (s.op == kAssignStep || !fast::SeqStepFits(s.op, s.src, isSigned, divisorTaken)))) {
            break;
          }
          ++fx.steps;
          ++m;
        }
      }
    }
    const std::size_t pops = PopRun(m, 4);
    if (viaPointer && pops == 0) {
      code_.fused.pop_back();
      return false;
    }
    fx.pops = static_cast<std::uint8_t>(pops);
    fx.pushes = viaPointer ? 1 : 0;
    fx.topSlot = v.slot;
    // The cells popped below the through-pointer, if any, by their inferred types.
    const std::size_t drops = pops - fx.pushes;
    const AbsState& before = states_[k];
    if (drops <= before.cells.size()) {
      for (std::size_t i = 0; i < drops; ++i) {
        const TPSTypeRec* t = before.cells[before.cells.size() - 1 - i].type;
        if (!t || t->memSize > kInlineValueBytes || (t->needsFinal && t->code != BT::tcPointer)) {
          fx.popCodes[0] = 0xFF;
          break;
        }
        fx.popCodes[i] = static_cast<std::uint8_t>(t->code);
      }
    }
    m += pops;
    Set(k, op, m - k, &fx);
    return true;
  }

  // Whether an ASSIGN or CALC and the CALC after it have call-threaded forms of their
  // own (fixed, slot or typed-path operands).
  bool StepsApart(const AbsState& st, const Instr& ins) const {
    FastOperand d, s;
    return MakeOperand(st, ins.a, true, d) && MakeOperand(st, ins.b, true, s) && Threadable(d) &&
           Threadable(s);
  }
  static bool Threadable(const FastOperand& o) { return o.mode != FastOperand::kPath || o.typed; }
  static bool FixedOrSlot(const FastOperand& o) {
    return o.mode == FastOperand::kFixed || (o.mode == FastOperand::kSlot && !o.viaPointer);
  }

  static bool SameOperand(const Operand& x, const Operand& y) {
    return x.kind == y.kind && x.kind != OperandConst && x.var.bits == y.var.bits &&
           (x.kind != OperandVarIndexConst || x.index == y.index) &&
           (x.kind != OperandVarIndexVar || x.indexVar.bits == y.indexVar.bits);
  }

  // Steps the 32-bit integer and Double chains do.
  static bool Chains(BT d, std::uint8_t op, BT s) {
    if (IntCode(d)) return IntCode(s) && (op == kAssignStep || op <= CalcXor);
    if (d == BT::tcDouble) return FloatSource(s) && (op == kAssignStep || op <= CalcDiv);
    return false;
  }

  // PUSHTYPE pointer; SETPOINTER top: P.
  bool FusePushPtr(std::size_t k) {
    Virtual v;
    FastOperand path;
    if (!VirtualPointer(k, v, path)) return false;
    FastArgs& fx = NewArgs();
    fx.l = path;
    fx.pushType[0] = exec_.TypeAt(instrs_[k].arg[0]);
    fx.pushes = 1;
    fx.topSlot = v.slot;
    Set(k, IXPushPtr, 2, &fx);
    return true;
  }

  bool FusePushTypes(std::size_t k) {
    FastArgs probe;
    std::size_t j = k;
    while (Has(j, 1) && IsPushType(instrs_[j]) && probe.pushes < 4) {
      TPSTypeRec* t = exec_.TypeAt(instrs_[j].arg[0]);
      if (t->memSize > kInlineValueBytes || t->memSize == 0xFFFFFFFFu) break;
      probe.pushType[probe.pushes++] = t;
      ++j;
    }
    if (probe.pushes < 2) return false;
    FastArgs& fx = NewArgs();
    fx = probe;
    Set(k, IXPushTypes, j - k, &fx);
    return true;
  }

  bool FusePops(std::size_t k) {
    const std::size_t n = PopRun(k, 4);
    if (n < 2) return false;
    // Cells whose types the pass knows to own nothing are checked by their codes only.
    FastArgs& fx = NewArgs();
    fx.pops = static_cast<std::uint8_t>(n);
    if (!PlainCodes(k, n, fx.popCodes)) fx.popCodes[0] = 0xFF;
    Set(k, IXPops, n, &fx);
    return true;
  }

  // POP of a cell that owns nothing, left unfused: with a PUSHTYPE of an inline type after
  // it the new cell is made in the popped one's place; alone, only when a call-threaded
  // form follows (the run loop's own POP is as quick as entering and leaving them).
  void FusePopPush(std::size_t k) {
    Instr& ins = instrs_[k];
    std::uint8_t codes[4];
    if (ins.op != IPop || !Has(k, 2) || !PlainCodes(k, 1, codes)) return;
    const Instr& after = instrs_[k + 1];
    TPSTypeRec* t = IsPushType(after) && after.op == after.baseOp ? exec_.TypeAt(after.arg[0]) : nullptr;
    const bool push = t && t->memSize <= kInlineValueBytes && t->memSize != 0xFFFFFFFFu;
    if (!push && after.op != IXFn) return;
    FastArgs& fx = NewArgs();
    fx.popCodes[0] = codes[0];
    fx.pops = 1;
    if (push) {
      fx.pushType[0] = t;
      fx.pushes = 1;
    }
    Set(k, IXFn, push ? 2 : 1, &fx);
    fx.fn = fast::PopPushFn(push);
    ins.fn = fx.fn;
  }

  bool FuseGotoRet(std::size_t k) {
    const Instr& ins = instrs_[k];
    if (!IsCode(ins, IGoto) || !ins.jump || ins.jump->baseOp != IRet) return false;
    Set(k, IXGotoRet, 1, nullptr);
    return true;
  }

  // ---------------------------------------------------------------- type rules
  static bool IntCode(BT c) { return c == BT::tcS32 || c == BT::tcU32; }
  static bool ByteCompare(BT c) { return c == BT::tcU8 || c == BT::tcChar; }
  static bool FloatCode(BT c) { return c == BT::tcDouble || c == BT::tcExtended; }
  static bool ByteCode(BT c) { return c == BT::tcU8 || c == BT::tcS8 || c == BT::tcChar; }
  static bool FloatSource(BT c) { return c == BT::tcDouble || c == BT::tcExtended || IntCode(c); }
  static bool ValueKind(BT c) {
    return IntCode(c) || ByteCode(c) || c == BT::tcS64 || c == BT::tcDouble || c == BT::tcExtended;
  }

 public:
  // The pairs the typed assignment handles; each matches what the general rules do.
  static bool Assignable(BT d, BT s) {
    if (IntCode(d)) return IntCode(s) || ByteCode(s) || s == BT::tcS64;
    if (ByteCode(d)) return ByteCode(s);
    if (d == BT::tcS64) return s == BT::tcS64 || IntCode(s);
    if (d == BT::tcDouble || d == BT::tcExtended) return FloatSource(s);
    if (d == BT::tcAnsiString) return s == BT::tcAnsiString;
    return false;
  }
  static bool Calculable(BT d, std::uint8_t op, BT s) {
    if (IntCode(d)) return op <= CalcXor && IntCode(s);
    if (d == BT::tcS64) return op <= CalcMul && (s == BT::tcS64 || IntCode(s));
    if (d == BT::tcDouble || d == BT::tcExtended) return op <= CalcDiv && FloatSource(s);
    if (d == BT::tcU8) return (op == CalcAnd || op == CalcOr || op == CalcXor) && s == BT::tcU8;
    if (d == BT::tcAnsiString) return op == CalcAdd && (s == BT::tcAnsiString || s == BT::tcChar);
    return false;
  }
  static bool Comparable(BT l, BT r) {
    if (IntCode(l)) return IntCode(r);
    if (l == BT::tcU8 || l == BT::tcChar) return r == l;
    if (l == BT::tcS64) return r == BT::tcS64 || IntCode(r);
    if (l == BT::tcDouble || l == BT::tcExtended) return FloatSource(r);
    if (l == BT::tcAnsiString) return r == BT::tcAnsiString;
    return false;
  }

 private:
  TPSExec& exec_;
  const TPSInternalProcRec& proc_;
  DecodedCode& code_;
  std::vector<Instr>& instrs_;
  std::vector<AbsState> states_;
  AbsState scratch_;
  std::vector<AbsCell> below_;
};

}  // namespace

void OptimizeProcedure(TPSExec& exec, const TPSInternalProcRec& proc, DecodedCode& code) {
  Optimizer(exec, proc, code).Run();
  if (VELMORA_TRACE_FUSION) {
    static const char* names[] = {
#define VELMORA_NAME(name) #name,
        VELMORA_INTERNAL_OPS(VELMORA_NAME)
#undef VELMORA_NAME
    };
    std::fprintf(stderr, "proc %u\n", proc.index);
    for (const Instr& ins : code.instrs) {
      std::fprintf(stderr, "  [%u] %s base=%s span=%u\n", ins.pos, names[ins.op], names[ins.baseOp], ins.span);
    }
  }
}

}  // namespace velmora::engine
