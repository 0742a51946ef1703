// Call-threaded fused forms: one small function per shape (operand modes, operator),
// chosen at load time, so the common cases run without tests on their own shape.
#include "engine/executor/fastforms.h"

#include <array>
#include <utility>

namespace velmora::engine::fast {

std::uint8_t* FastPath(const FastOperand& o, Cell* cells, std::uint32_t base, std::uint32_t count,
                       bool follow, const TPSTypeRec** typeOut) {
  std::uint8_t* data;
  const TPSTypeRec* t;
  if (o.fixed) {
    data = o.data;
    t = o.type;
  } else {
    const std::uint32_t index = o.slot + base;
    if (index >= count) return nullptr;
    data = cells[index].data;
    t = cells[index].type;
  }
  for (std::uint8_t i = 0; i < o.steps; ++i) {
    if (t->code == BT::tcPointer) {
      const auto* p = reinterpret_cast<const PointerValue*>(data);
      if (!p->data || !p->type) return nullptr;
      data = p->data;
      t = p->type;
    }
    const FastOperand::Step& s = o.step[i];
    std::uint32_t index = s.index;
    if (s.byVar) {
      const std::uint8_t* at = IndexAt(s, cells, base, count);
      if (!at) return nullptr;
      index = s.indexCode == BT::tcU8 ? *at : Load<std::uint32_t>(at);
    }
    if (!IndexStep(t, data, index)) return nullptr;
  }
  if (follow && t->code == BT::tcPointer) {
    const auto* p = reinterpret_cast<const PointerValue*>(data);
    if (!p->data || !p->type) return nullptr;
    data = p->data;
    t = p->type;
  }
  if (typeOut) *typeOut = t;
  return t->code == o.code ? data : nullptr;
}


namespace {

// Where an operand is: a fixed address, a stack slot (its value or what its pointer cell
// refers to), or a typed path. Untyped paths have no call-threaded forms.
enum Where { kF = 0, kS = 1, kR = 2, kP = 3, kWheres = 4 };

template <int W>
VELMORA_ALWAYS_INLINE inline std::uint8_t* At(const FastOperand& o, Cell* cells, std::uint32_t base,
                                              std::uint32_t count) {
  if constexpr (W == kF) {
    return o.data;
  } else if constexpr (W == kP) {
    return TypedPath(o, cells, base, count);
  } else {
    const std::uint32_t index = o.slot + base;
    if (index >= count) return nullptr;
    Cell* c = cells + index;
    if constexpr (W == kS) {
      return c->code == o.code ? c->inl : nullptr;
    } else {
      if (c->code != BT::tcPointer) return nullptr;
      const auto* p = reinterpret_cast<const PointerValue*>(c->inl);
      if (!p->data || !p->type || p->type->code != o.code) return nullptr;
      return p->data;
    }
  }
}

int WhereOf(const FastOperand& o) {
  if (o.mode == FastOperand::kFixed) return kF;
  if (o.mode == FastOperand::kSlot) return o.viaPointer ? kR : kS;
  return o.typed ? kP : -1;
}

// The top N cells have the base types popCodes expects (N known at compile time).
template <int N>
VELMORA_ALWAYS_INLINE inline bool PopsOk(const std::uint8_t* codes, const Cell* cells, std::uint32_t count) {
  if constexpr (N == 0) {
    return true;
  } else {
    if (count < static_cast<std::uint32_t>(N)) return false;
    for (int i = 0; i < N; ++i) {
      const Cell& c = cells[count - 1 - i];
      if (static_cast<std::uint8_t>(c.code) != codes[i]) return false;
      if (c.code == BT::tcPointer && reinterpret_cast<const PointerValue*>(c.inl)->owns) return false;
    }
    return true;
  }
}

// ---------------------------------------------------------------- 32-bit integers
// kDivC, kModC: signed div and mod by a constant, by the FastArgs' multiplier.
enum I32Op { kAssign, kAdd, kSub, kMul, kDivS, kDivU, kModS, kModU, kAnd, kOr, kXor, kShl, kShr, kDivC, kModC, kI32Ops };

int I32OpOf(std::uint8_t op, bool isSigned) {
  switch (op) {
    case 0xFE: return kAssign;
    case CalcAdd: return kAdd;
    case CalcSub: return kSub;
    case CalcMul: return kMul;
    case CalcDiv: return isSigned ? kDivS : kDivU;
    case CalcMod: return isSigned ? kModS : kModU;
    case CalcAnd: return kAnd;
    case CalcOr: return kOr;
    case CalcXor: return kXor;
    case CalcShl: return kShl;
    case CalcShr: return kShr;
    default: return -1;
  }
}

// l := l op r as the general rules compute it; false for a zero divisor.
template <int OP>
VELMORA_ALWAYS_INLINE inline bool ApplyI32(std::uint32_t& l, std::uint32_t r, const FastArgs& f) {
  if constexpr (OP == kDivC) l = DivByConst(l, f);
  if constexpr (OP == kModC) l = ModByConst(l, f);
  if constexpr (OP == kAssign) l = r;
  if constexpr (OP == kAdd) l += r;
  if constexpr (OP == kSub) l -= r;
  if constexpr (OP == kMul) l *= r;
  if constexpr (OP == kAnd) l &= r;
  if constexpr (OP == kOr) l |= r;
  if constexpr (OP == kXor) l ^= r;
  if constexpr (OP == kShl) l <<= (r & 31);
  if constexpr (OP == kShr) l >>= (r & 31);
  if constexpr (OP == kDivU || OP == kModU) {
    if (r == 0) return false;
    l = OP == kDivU ? l / r : l % r;
  }
  if constexpr (OP == kDivS || OP == kModS) {
    if (r == 0) return false;
    if (static_cast<std::int32_t>(r) == -1) {
      l = OP == kDivS ? 0u - l : 0u;
    } else {
      const auto a = static_cast<std::int32_t>(l), b = static_cast<std::int32_t>(r);
      l = static_cast<std::uint32_t>(OP == kDivS ? a / b : a % b);
    }
  }
  return true;
}

// One ASSIGN or CALC on a 32-bit integer, with its POPs.
template <int OP, int DW, int SW, int POPS>
const Instr* ChainI32(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  // Through a pointer the run pushes and pops: there must be room for it, on top.
  if (f.pushes && (count >= c.stack->Capacity() || base + f.topSlot != count)) return nullptr;
  std::uint8_t* d = At<DW>(f.d, c.cells, base, count);
  const std::uint8_t* s = At<SW>(f.step[0].src, c.cells, base, count);
  if ((DW != kF && !d) || (SW != kF && !s) || !PopsOk<POPS>(f.popCodes, c.cells, count)) return nullptr;
  std::uint32_t l = OP == kAssign ? 0 : Load<std::uint32_t>(d);
  if (!ApplyI32<OP>(l, Load<std::uint32_t>(s), f)) return nullptr;
  Store(d, l);
  if constexpr (POPS != 0) c.stack->Drop(POPS);
  return f.next;
}

// PUSHTYPE, ASSIGN to it, one CALC on it: a 32-bit temporary.
template <int OP, int SW, int YW>
const Instr* PushCalcI32(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  if (count + f.pushes > c.stack->Capacity() || base + f.topSlot + 1 != count + f.pushes) return nullptr;
  const std::uint8_t* s = At<SW>(f.l, c.cells, base, count);
  const std::uint8_t* y = At<YW>(f.step[0].src, c.cells, base, count);
  if ((SW != kF && !s) || (YW != kF && !y)) return nullptr;
  std::uint32_t value = Load<std::uint32_t>(s);
  if (!ApplyI32<OP>(value, Load<std::uint32_t>(y), f)) return nullptr;
  Cell* cell = c.stack->PushInline(f.pushType[0]);
  if (f.pushes == 2) cell = c.stack->PushInline(f.pushType[1]);
  Store(cell->inl, value);
  return f.next;
}

// PUSHTYPE [PUSHTYPE]; ASSIGN top, X: a 32-bit temporary copied from X.
template <int SW>
const Instr* PushI32(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  if (count + f.pushes > c.stack->Capacity() || base + f.topSlot + 1 != count + f.pushes) return nullptr;
  const std::uint8_t* s = At<SW>(f.l, c.cells, base, count);
  if (SW != kF && !s) return nullptr;
  const std::uint32_t value = Load<std::uint32_t>(s);
  Cell* cell = c.stack->PushInline(f.pushType[0]);
  if (f.pushes == 2) cell = c.stack->PushInline(f.pushType[1]);
  Store(cell->inl, value);
  return f.next;
}

// ASSIGN of a byte-sized value (U8, S8, Char from the same sizes), with its POPs.
template <int DW, int SW, int POPS>
const Instr* AssignByte(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  std::uint8_t* d = At<DW>(f.d, c.cells, base, count);
  const std::uint8_t* s = At<SW>(f.step[0].src, c.cells, base, count);
  if ((DW != kF && !d) || (SW != kF && !s) || !PopsOk<POPS>(f.popCodes, c.cells, count)) return nullptr;
  *d = *s;
  if constexpr (POPS != 0) c.stack->Drop(POPS);
  return f.next;
}

// PUSHTYPE flag; ASSIGN flag, X (a Boolean); BNOT; SETFLAG; POP; FLAGGOTO.
template <int LW>
const Instr* BoolBranch(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  if (count >= c.stack->Capacity() || base + f.topSlot != count) return nullptr;
  const std::uint8_t* v = At<LW>(f.l, c.cells, base, count);
  if (LW != kF && !v) return nullptr;
  const bool jump = (*v != 0) != (f.invert != 0);
  *c.jumpFlag = jump;
  return jump ? f.target : f.next;
}

// POP of a cell that owns nothing, and with PUSH the PUSHTYPE after it: the new cell takes
// the popped one's place (room there is certain).
template <bool PUSH>
const Instr* PopPush(FastCtx& c, const Instr* ip, std::uint32_t) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  if (!PopsOk<1>(f.popCodes, c.cells, count)) return nullptr;
  if constexpr (PUSH) {
    InitInlineCell(c.cells + count - 1, f.pushType[0]);
  } else {
    c.stack->Drop(1);
  }
  return f.next;
}

// ---------------------------------------------------------------- comparisons
template <int CMP>
VELMORA_ALWAYS_INLINE inline bool Test(int c) {
  if constexpr (CMP == CmpGreaterEqual) return c >= 0;
  if constexpr (CMP == CmpLessEqual) return c <= 0;
  if constexpr (CMP == CmpGreater) return c > 0;
  if constexpr (CMP == CmpLess) return c < 0;
  if constexpr (CMP == CmpNotEqual) return c != 0;
  return c == 0;
}

// The comparison of two 32-bit integers (integers compare without the three-way step
// that unordered floats need).
template <int CMP, typename T>
VELMORA_ALWAYS_INLINE inline bool Holds(T a, T b) {
  if constexpr (CMP == CmpGreaterEqual) return a >= b;
  if constexpr (CMP == CmpLessEqual) return a <= b;
  if constexpr (CMP == CmpGreater) return a > b;
  if constexpr (CMP == CmpLess) return a < b;
  if constexpr (CMP == CmpNotEqual) return a != b;
  return a == b;
}

template <int CMP, bool SIGNED>
VELMORA_ALWAYS_INLINE inline bool TestI32(const std::uint8_t* l, const std::uint8_t* r) {
  if constexpr (SIGNED) return Holds<CMP>(Load<std::int32_t>(l), Load<std::int32_t>(r));
  return Holds<CMP>(Load<std::uint32_t>(l), Load<std::uint32_t>(r));
}

// Comparison kinds of CmpBranch: 32-bit unsigned and signed, and bytes (U8, Char).
// Floats compare in extended precision, unordered ones as equal (the three-way step).
enum CmpKind { kU32 = 0, kS32 = 1, kByte = 2, kFloat = 3, kCmpKinds = 4 };
template <int CMP, int KIND>
VELMORA_ALWAYS_INLINE inline bool TestKind(const std::uint8_t* l, BT lc, const std::uint8_t* r, BT rc) {
  if constexpr (KIND == kByte) return Holds<CMP>(*l, *r);
  if constexpr (KIND == kFloat) return Test<CMP>(Three(FloatOf(l, lc), FloatOf(r, rc)));
  return TestI32<CMP, KIND == kS32>(l, r);
}

// The comparison that holds where CMP does not.
constexpr std::uint8_t Negated(std::uint8_t cmp) {
  switch (cmp) {
    case CmpGreaterEqual: return CmpLess;
    case CmpLessEqual: return CmpGreater;
    case CmpGreater: return CmpLessEqual;
    case CmpLess: return CmpGreaterEqual;
    case CmpNotEqual: return CmpEqual;
    default: return CmpNotEqual;
  }
}

// PUSHTYPE flag; COMPARE into it; SETFLAG; POP; FLAGGOTO. CMP already holds the SETFLAG's
// inversion: the jump flag is CMP's result.
template <int CMP, int KIND, int LW, int RW>
const Instr* CmpBranchI32(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  if (count + f.pushes > c.stack->Capacity() || base + f.topSlot != count) return nullptr;
  const std::uint8_t* l = At<LW>(f.l, c.cells, base, count);
  const std::uint8_t* r = At<RW>(f.r, c.cells, base, count);
  if ((LW != kF && !l) || (RW != kF && !r)) return nullptr;
  const bool jump = TestKind<CMP, KIND>(l, f.l.code, r, f.r.code);
  *c.jumpFlag = jump;
  return jump ? f.target : f.next;
}

// The flag cell of a compare-and-jump: a U8 stack slot.
VELMORA_ALWAYS_INLINE inline std::uint8_t* Flag(const FastOperand& o, Cell* cells, std::uint32_t base,
                                                std::uint32_t count) {
  const std::uint32_t index = o.slot + base;
  if (index >= count || cells[index].code != BT::tcU8) return nullptr;
  return cells[index].inl;
}

// COMPARE into a flag cell; COND(_NOT)_GOTO on it.
template <int CMP, bool SIGNED, int LW, int RW>
const Instr* CmpJumpI32(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  const std::uint8_t* l = At<LW>(f.l, c.cells, base, count);
  const std::uint8_t* r = At<RW>(f.r, c.cells, base, count);
  std::uint8_t* flag = Flag(f.step[0].src, c.cells, base, count);
  if ((LW != kF && !l) || (RW != kF && !r) || !flag) return nullptr;
  const bool result = TestI32<CMP, SIGNED>(l, r);
  *flag = result ? 1 : 0;
  return result != (f.invert != 0) ? f.target : f.next;
}

// INC/DEC or CALC +/- on a 32-bit integer, GOTO to a compare-and-jump. The step first:
// the compare's operands may index by the stepped variable. Should they fail their
// checks, the GOTO and the compare run the general way. The stepped variable is found
// the way the compare's left operand is; a CALC's operand in general.
template <int CMP, bool SIGNED, int DW, int LW, int RW, int BY>
const Instr* StepJumpI32(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  std::uint8_t* d = At<DW>(f.d, c.cells, base, count);
  if (DW != kF && !d) return nullptr;
  std::uint32_t step = f.stepBy;
  if constexpr (BY != 0) {
    // The CALC's operand: fixed (1) or a slot (2).
    const std::uint8_t* by = At<BY == 1 ? kF : kS>(f.step[1].src, c.cells, base, count);
    if (BY != 1 && !by) return nullptr;
    step = Load<std::uint32_t>(by);
  }
  Store(d, f.op == CalcAdd ? Load<std::uint32_t>(d) + step : Load<std::uint32_t>(d) - step);
  const std::uint8_t* l = At<LW>(f.l, c.cells, base, count);
  const std::uint8_t* r = At<RW>(f.r, c.cells, base, count);
  std::uint8_t* flag = Flag(f.step[0].src, c.cells, base, count);
  if ((LW != kF && !l) || (RW != kF && !r) || !flag) return ip + 1;
  const bool result = TestI32<CMP, SIGNED>(l, r);
  *flag = result ? 1 : 0;
  return result != (f.invert != 0) ? f.target : f.loop + 2;
}

// ---------------------------------------------------------------- 32-bit sequences
// The operators of the sequence forms: none of them can fail (a constant divisor is
// neither 0 nor -1), so a form checks its operands once and then only computes.
enum SeqOp { sAssign, sAdd, sSub, sMul, sDivC, sModC, kSeqOps, sNone = kSeqOps };

int SeqOpOf(std::uint8_t op) {
  switch (op) {
    case kAssignOp: return sAssign;
    case CalcAdd: return sAdd;
    case CalcSub: return sSub;
    case CalcMul: return sMul;
    case kSeqDivC: return sDivC;
    case kSeqModC: return sModC;
    default: return -1;
  }
}

template <int OP>
VELMORA_ALWAYS_INLINE inline std::uint32_t SeqApply(std::uint32_t v, const std::uint8_t* src, const FastArgs& f) {
  if constexpr (OP == sAssign) return Load<std::uint32_t>(src);
  if constexpr (OP == sAdd) return v + Load<std::uint32_t>(src);
  if constexpr (OP == sSub) return v - Load<std::uint32_t>(src);
  if constexpr (OP == sMul) return v * Load<std::uint32_t>(src);
  if constexpr (OP == sDivC) return DivByConst(v, f);
  if constexpr (OP == sModC) return ModByConst(v, f);
  return v;
}

// A fixed or plain-slot operand, its place chosen at run time.
VELMORA_ALWAYS_INLINE inline std::uint8_t* AtFS(const FastOperand& o, Cell* cells, std::uint32_t base,
                                                std::uint32_t count) {
  return o.mode == FastOperand::kFixed ? o.data : At<kS>(o, cells, base, count);
}

// ASSIGN or CALC on a 32-bit integer and the CALCs on it after it (OP2 sNone: two
// steps). Each step's operand is read after the step before has been stored, as the
// general chain does: it may be the destination itself.
template <int OP0, int OP1, int OP2>
const Instr* SeqChainI32(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  Cell* const cells = c.cells;
  const std::uint32_t count = c.stack->Count();
  std::uint8_t* d = AtFS(f.d, cells, base, count);
  const std::uint8_t* s0 = AtFS(f.step[0].src, cells, base, count);
  const std::uint8_t* s1 = AtFS(f.step[1].src, cells, base, count);
  const std::uint8_t* s2 = OP2 == sNone ? s1 : AtFS(f.step[2].src, cells, base, count);
  if (!d || !s0 || !s1 || !s2 || (f.pops && !PlainPops(f, cells, count, f.pops))) return nullptr;
  Store(d, SeqApply<OP0>(OP0 == sAssign ? 0 : Load<std::uint32_t>(d), s0, f));
  Store(d, SeqApply<OP1>(Load<std::uint32_t>(d), s1, f));
  if constexpr (OP2 != sNone) Store(d, SeqApply<OP2>(Load<std::uint32_t>(d), s2, f));
  if (f.pops) c.stack->Drop(f.pops);
  return f.next;
}

// PUSHTYPE t; ASSIGN t, X; CALC t op Y [CALC t op Z]; CALC (or ASSIGN) D op t; POP: the
// temporary worked out without being pushed. D is written last, after every read; the
// temporary's room is checked as PUSHTYPE would.
template <int OP0, int OP1, int LAST>
const Instr* TempI32(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  Cell* const cells = c.cells;
  const std::uint32_t count = c.stack->Count();
  if (count >= c.stack->Capacity() || base + f.topSlot != count) return nullptr;
  const std::uint8_t* x = AtFS(f.l, cells, base, count);
  const std::uint8_t* y = AtFS(f.step[0].src, cells, base, count);
  const std::uint8_t* z = OP1 == sNone ? y : AtFS(f.step[1].src, cells, base, count);
  std::uint8_t* d = AtFS(f.d, cells, base, count);
  if (!x || !y || !z || !d) return nullptr;
  std::uint32_t t = SeqApply<OP0>(Load<std::uint32_t>(x), y, f);
  if constexpr (OP1 != sNone) t = SeqApply<OP1>(t, z, f);
  const auto* tp = reinterpret_cast<const std::uint8_t*>(&t);
  Store(d, SeqApply<LAST>(LAST == sAssign ? 0 : Load<std::uint32_t>(d), tp, f));
  return f.next;
}

// ---------------------------------------------------------------- calls
enum { kNone = kWheres };  // no CALC step

// [POP POP] PUSHTYPE [PUSHTYPE]; ASSIGN top, X [CALC top op Y]; PUSHVAR R; CALL script.
// Everything is checked on the stack as the POPs leave it, before anything changes. OP is
// the step's operator when known here (add or sub, as in f(n - 1)), else -1.
template <int SW, int YW, int PRE, int PUSHES, int OP = -1>
const Instr* ArgCallI32(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  if (!PopsOk<PRE>(f.prePopCodes, c.cells, count)) return nullptr;
  const std::uint32_t kept = count - PRE;
  if (kept + PUSHES + 2 > c.stack->Capacity() || base + f.topSlot + 1 != kept + PUSHES) return nullptr;
  const std::uint8_t* src = At<SW>(f.l, c.cells, base, kept);
  if (SW != kF && !src) return nullptr;
  std::uint32_t value = Load<std::uint32_t>(src);
  if constexpr (YW != kNone) {
    const std::uint8_t* y = At<YW>(f.step[0].src, c.cells, base, kept);
    if constexpr (OP == kAdd) {
      value += Load<std::uint32_t>(y);
    } else if constexpr (OP == kSub) {
      value -= Load<std::uint32_t>(y);
    } else if ((YW != kF && !y) ||
               !Int32Op(f.step[0].op, f.d.code == BT::tcS32, value, Load<std::uint32_t>(y))) {
      return nullptr;
    }
  }
  // PUSHVAR's cell: one of those below or one this form pushes.
  const std::uint32_t refIndex = f.r.slot + base;
  if (refIndex >= kept + PUSHES) return nullptr;
  // The reference's fields in two registers: a PointerValue built whole goes through memory.
  std::uint8_t* refData;
  TPSTypeRec* refType;
  const Cell* target = c.cells + refIndex;
  if (refIndex < kept) {
    if (target->code == BT::tcPointer) {
      const auto* p = reinterpret_cast<const PointerValue*>(target->inl);
      refData = p->data;
      refType = p->type;
    } else {
      refData = target->data;
      refType = target->type;
    }
    if (!refData) return nullptr;
  } else {
    refData = c.cells[refIndex].inl;
    refType = f.pushType[refIndex - kept];
  }
  Cell* cell = c.cells + kept;
  InitInlineCell(cell, f.pushType[0]);
  if constexpr (PUSHES == 2) InitInlineCell(++cell, f.pushType[1]);
  Store(cell->inl, value);
  // The reference and the return address fill their cells' values whole.
  SetInlineCellType(++cell, c.pointerType);
  static_assert(offsetof(PointerValue, data) == 0 && offsetof(PointerValue, type) == 8 &&
                offsetof(PointerValue, owns) == 16);
  Store(cell->inl, refData);
  Store(cell->inl + 8, refType);
  Store(cell->inl + 16, std::uint64_t{0});
  const std::uint32_t callBase = kept + PUSHES + 1;
  SetInlineCellType(++cell, c.returnAddressType);
  StoreReturnAddress(cell->inl, *c.currentProc, f.next, base);
  c.stack->SetCount(callBase + 1);
  c.base = callBase;
  *c.stackBase = callBase;
  *c.currentProc = f.callee;
  return EntryOf(*c.exec, *f.callee);
}

// [POP POP] ASSIGN or CALC on a 32-bit integer [POPs], then RET (or a GOTO to it): the
// return done here when it is the common one (no frame of this call open, a script
// called, the locals own nothing); otherwise the RET instruction does it.
template <int OP, int DW, int SW, int PRE, int POPS, bool DROPS>
const Instr* ChainRetI32(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  std::uint32_t count = c.stack->Count();
  if (!PopsOk<PRE>(f.prePopCodes, c.cells, count)) return nullptr;
  const std::uint32_t kept = count - PRE;
  std::uint8_t* d = At<DW>(f.d, c.cells, base, kept);
  const std::uint8_t* s = At<SW>(f.step[0].src, c.cells, base, kept);
  if ((DW != kF && !d) || (SW != kF && !s) || !PopsOk<POPS>(f.popCodes, c.cells, kept)) return nullptr;
  std::uint32_t l = OP == kAssign ? 0 : Load<std::uint32_t>(d);
  ApplyI32<OP>(l, Load<std::uint32_t>(s), f);
  Store(d, l);
  count = kept - POPS;
  c.stack->SetCount(count);
  // The RET.
  if (base == 0xFFFFFFFFu || base >= count || c.cells[base].code != BT::tcReturnAddress ||
      (!c.frames->empty() && c.frames->back().stackBase >= static_cast<std::int64_t>(base))) {
    return f.next;
  }
  if (count > base + 1) {
    // Without locals to drop the handler saves fewer registers.
    if (!DROPS || !CanDrop(c.cells, count, count - base - 1)) return f.next;
    DropCells(*c.stack, c.cells, count - base - 1);
  }
  const std::uint8_t* ra = c.cells[base].inl;
  auto* proc = Load<TPSInternalProcRec*>(ra);
  if (!proc) return f.next;
  c.stack->SetCount(base);
  *c.pendingReturn = false;
  *c.currentProc = proc;
  c.base = Load<std::uint32_t>(ra + offsetof(ReturnAddress, savedBase));
  *c.stackBase = static_cast<std::int32_t>(c.base);
  return Load<const Instr*>(ra + offsetof(ReturnAddress, resume));
}

// ---------------------------------------------------------------- Double
enum DOp { kDAssign, kDAdd, kDSub, kDMul, kDDiv, kDOps };

int DOpOf(std::uint8_t op) {
  switch (op) {
    case 0xFE: return kDAssign;
    case CalcAdd: return kDAdd;
    case CalcSub: return kDSub;
    case CalcMul: return kDMul;
    case CalcDiv: return kDDiv;
    default: return -1;
  }
}

// One ASSIGN or CALC on a Double; the source a Double (SD) or any float source.
template <int OP, bool SD, int DW, int SW, int POPS>
const Instr* ChainD(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  if (f.pushes && (count >= c.stack->Capacity() || base + f.topSlot != count)) return nullptr;
  std::uint8_t* d = At<DW>(f.d, c.cells, base, count);
  const std::uint8_t* s = At<SW>(f.step[0].src, c.cells, base, count);
  if ((DW != kF && !d) || (SW != kF && !s) || !PopsOk<POPS>(f.popCodes, c.cells, count)) return nullptr;
  const long double r = SD ? static_cast<long double>(Load<double>(s)) : FloatOf(s, f.step[0].src.code);
  if constexpr (OP == kDAssign) {
    Store(d, static_cast<double>(r));
  } else {
    long double l = Load<double>(d);
    if (!FloatOp(static_cast<std::uint8_t>(OP - kDAdd + CalcAdd), true, l, r)) return nullptr;
    Store(d, static_cast<double>(l));
  }
  if constexpr (POPS != 0) c.stack->Drop(POPS);
  return f.next;
}

// PUSHTYPE Double [PUSHTYPE pointer; SETPOINTER] ASSIGN top, X [POP] [CALC top op Y]: a
// Double temporary, the source any float source.
template <int OP, int SW, int YW>
const Instr* PushCalcD(FastCtx& c, const Instr* ip, std::uint32_t base) {
  const FastArgs& f = *ip->fx;
  const std::uint32_t count = c.stack->Count();
  if (count + f.pushes + f.vptr > c.stack->Capacity() || base + f.topSlot + 1 != count + f.pushes) return nullptr;
  const std::uint8_t* s = At<SW>(f.l, c.cells, base, count);
  if (SW != kF && !s) return nullptr;
  long double value = static_cast<double>(FloatOf(s, f.l.code));
  if constexpr (YW != kNone) {
    const std::uint8_t* y = At<YW>(f.step[0].src, c.cells, base, count);
    if ((YW != kF && !y) || !FloatOp(f.step[0].op, true, value, FloatOf(y, f.step[0].src.code))) return nullptr;
  }
  Cell* cell = c.stack->PushInline(f.pushType[0]);
  if (f.pushes == 2) cell = c.stack->PushInline(f.pushType[1]);
  Store(cell->inl, static_cast<double>(value));
  return f.next;
}

// ---------------------------------------------------------------- tables
// Index: shape parameters in the order of the template's arguments, the last fastest.
constexpr std::size_t W = kWheres;
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeChainI32(std::index_sequence<I...>) {
  return {&ChainI32<static_cast<int>(I / (W * W * 3)), static_cast<int>(I / (W * 3) % W),
                    static_cast<int>(I / 3 % W), static_cast<int>(I % 3)>...};
}
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakePushCalcI32(std::index_sequence<I...>) {
  return {&PushCalcI32<static_cast<int>(I / (W * W)), static_cast<int>(I / W % W), static_cast<int>(I % W)>...};
}
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeCmpBranchI32(std::index_sequence<I...>) {
  return {&CmpBranchI32<static_cast<int>(I / (kCmpKinds * W * W)), static_cast<int>(I / (W * W) % kCmpKinds),
                        static_cast<int>(I / W % W), static_cast<int>(I % W)>...};
}
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeCmpJumpI32(std::index_sequence<I...>) {
  return {&CmpJumpI32<static_cast<int>(I / (2 * W * W)), (I / (W * W) % 2) != 0, static_cast<int>(I / W % W),
                      static_cast<int>(I % W)>...};
}
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeStepJumpI32(std::index_sequence<I...>) {
  return {&StepJumpI32<static_cast<int>(I / (12 * W * W)), (I / (6 * W * W) % 2) != 0,
                       static_cast<int>(I / (3 * W * W) % 2), static_cast<int>(I / (3 * W) % W),
                       static_cast<int>(I / 3 % W), static_cast<int>(I % 3)>...};
}
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeChainD(std::index_sequence<I...>) {
  return {&ChainD<static_cast<int>(I / (2 * W * W * 3)), (I / (W * W * 3) % 2) != 0,
                  static_cast<int>(I / (W * 3) % W), static_cast<int>(I / 3 % W), static_cast<int>(I % 3)>...};
}

// ArgCall: the source's place, the step operand's (or none), pre-pops 0 or 2, pushes 1 or 2.
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeArgCallI32(std::index_sequence<I...>) {
  return {&ArgCallI32<static_cast<int>(I / ((W + 1) * 4)), static_cast<int>(I / 4 % (W + 1)),
                      static_cast<int>(I / 2 % 2) * 2, static_cast<int>(I % 2) + 1>...};
}
// ArgCall with a constant added or subtracted: the source's place, the operator, pre-pops
// 0 or 2, pushes 1 or 2.
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeArgCallConstI32(std::index_sequence<I...>) {
  return {&ArgCallI32<static_cast<int>(I / 8), kF, static_cast<int>(I / 2 % 2) * 2, static_cast<int>(I % 2) + 1,
                      I / 4 % 2 == 0 ? kAdd : kSub>...};
}
// ChainRet: assign, add or sub; destination a slot or a pointer slot; the source's place;
// pre-pops 0 or 2; pops 0 or 1; locals dropped or (none expected) left to the RET.
constexpr int kRetOps[] = {kAssign, kAdd, kSub};
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeChainRetI32(std::index_sequence<I...>) {
  return {&ChainRetI32<kRetOps[I / (2 * W * 8)], static_cast<int>(I / (W * 8) % 2) + kS,
                       static_cast<int>(I / 8 % W), static_cast<int>(I / 4 % 2) * 2, static_cast<int>(I / 2 % 2),
                       I % 2 == 0>...};
}
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakePushCalcD(std::index_sequence<I...>) {
  return {&PushCalcD<0, static_cast<int>(I / (W + 1)), static_cast<int>(I % (W + 1))>...};
}
constexpr auto kPushCalcD = MakePushCalcD(std::make_index_sequence<W * (W + 1)>{});
constexpr FastFn kPushI32[] = {&PushI32<kF>, &PushI32<kS>, &PushI32<kR>, &PushI32<kP>};
constexpr auto kArgCallI32 = MakeArgCallI32(std::make_index_sequence<W * (W + 1) * 4>{});
constexpr auto kArgCallConstI32 = MakeArgCallConstI32(std::make_index_sequence<W * 8>{});
constexpr auto kChainRetI32 = MakeChainRetI32(std::make_index_sequence<3 * 2 * W * 8>{});
constexpr auto kChainI32 = MakeChainI32(std::make_index_sequence<kI32Ops * W * W * 3>{});
constexpr auto kPushCalcI32 = MakePushCalcI32(std::make_index_sequence<kI32Ops * W * W>{});
constexpr auto kCmpBranchI32 = MakeCmpBranchI32(std::make_index_sequence<6 * kCmpKinds * W * W>{});
constexpr auto kCmpJumpI32 = MakeCmpJumpI32(std::make_index_sequence<6 * 2 * W * W>{});
constexpr auto kStepJumpI32 = MakeStepJumpI32(std::make_index_sequence<6 * 2 * 2 * W * W * 3>{});
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeAssignByte(std::index_sequence<I...>) {
  return {&AssignByte<static_cast<int>(I / (W * 3)), static_cast<int>(I / 3 % W), static_cast<int>(I % 3)>...};
}
constexpr auto kAssignByte = MakeAssignByte(std::make_index_sequence<W * W * 3>{});
constexpr FastFn kBoolBranch[] = {&BoolBranch<kF>, &BoolBranch<kS>, &BoolBranch<kR>, &BoolBranch<kP>};
constexpr auto kChainD = MakeChainD(std::make_index_sequence<kDOps * 2 * W * W * 3>{});

// Sequences: the first step any operator, later ones any but assign (sNone: absent).
constexpr std::size_t S = kSeqOps, S1 = kSeqOps + 1;
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeSeqChainI32(std::index_sequence<I...>) {
  return {&SeqChainI32<static_cast<int>(I / (S * S1)), static_cast<int>(I / S1 % S), static_cast<int>(I % S1)>...};
}
// Temporaries: one or two steps of any operator but assign, then the last operator
// (assign, add, sub or mul).
template <std::size_t... I>
constexpr std::array<FastFn, sizeof...(I)> MakeTempI32(std::index_sequence<I...>) {
  return {&TempI32<static_cast<int>(I / (S1 * 4)), static_cast<int>(I / 4 % S1), static_cast<int>(I % 4)>...};
}
constexpr auto kSeqChainI32 = MakeSeqChainI32(std::make_index_sequence<S * S * S1>{});
constexpr auto kTempI32 = MakeTempI32(std::make_index_sequence<S * S1 * 4>{});

// A signed div or mod by a constant other than 0, 1 and -1 by its multiplier (the
// divisor is step 0's source); otherwise op as it is.
int ConstDivision(int op, const FastArgs& f) {
  if ((op != kDivS && op != kModS) || !f.step[0].src.constant) return op;
  if (!SetConstDivisor(const_cast<FastArgs&>(f), Load<std::uint32_t>(f.step[0].src.data))) return op;
  return op == kDivS ? kDivC : kModC;
}

bool FixedOrSlot(const FastOperand& o) {
  return o.mode == FastOperand::kFixed || (o.mode == FastOperand::kSlot && !o.viaPointer);
}

// The first step (from `first`) that divides by a constant other than 0, 1 and -1
// takes the form's multiplier.
void MarkConstDivision(FastArgs& f, std::uint8_t first, bool isSigned) {
  if (!isSigned) return;
  for (std::uint8_t i = first; i < f.steps; ++i) {
    const std::uint8_t op = f.step[i].op;
    if ((op != CalcDiv && op != CalcMod) || !f.step[i].src.constant) continue;
    if (!SetConstDivisor(f, Load<std::uint32_t>(f.step[i].src.data))) continue;
    f.step[i].op = op == CalcDiv ? kSeqDivC : kSeqModC;
    return;
  }
}


int Pair(const FastOperand& a, const FastOperand& b) {
  const int x = WhereOf(a), y = WhereOf(b);
  return x < 0 || y < 0 ? -1 : x * static_cast<int>(W) + y;
}

// The cells a chain form drops (its POPs less the pointer it pushes through): 0 to 2
// with their codes known, else -1.
int PopsOf(const FastArgs& f) {
  const int drops = f.pops - f.pushes;
  if (drops == 0) return 0;
  return drops <= 2 && f.popCodes[0] != 0xFF ? drops : -1;
}

}  // namespace

bool SeqStepFits(std::uint8_t op, const FastOperand& src, bool isSigned, bool& divisorTaken) {
  if (!FixedOrSlot(src)) return false;
  if (op == kAssignOp || op == CalcAdd || op == CalcSub || op == CalcMul) return true;
  if ((op != CalcDiv && op != CalcMod) || !isSigned || divisorTaken || !src.constant) return false;
  const auto d = Load<std::int32_t>(src.data);
  divisorTaken = d < -1 || d > 1;
  return divisorTaken;
}

static FastFn SeqChainFn(FastArgs& f) {
  bool divisorTaken = false;
  const bool isSigned = f.d.code == BT::tcS32;
  if (f.steps < 2 || f.steps > 3 || f.pushes || f.pops > 2 || (f.pops && f.popCodes[0] == 0xFF) ||
      !FixedOrSlot(f.d)) {
    return nullptr;
  }
  for (std::uint8_t i = 0; i < f.steps; ++i) {
    if (!SeqStepFits(f.step[i].op, f.step[i].src, isSigned, divisorTaken) || (i > 0 && f.step[i].op == kAssignOp)) {
      return nullptr;
    }
  }
  MarkConstDivision(f, 0, isSigned);
  const auto op = [&](std::uint8_t i) {
    return i < f.steps ? static_cast<std::size_t>(SeqOpOf(f.step[i].op)) : std::size_t{sNone};
  };
  return kSeqChainI32[(op(0) * S + op(1)) * S1 + op(2)];
}

FastFn ChooseTempFn(FastArgs& f) {
  bool divisorTaken = false;
  const bool isSigned = f.r.code == BT::tcS32;
  if (f.steps < 1 || f.steps > 2 || !FixedOrSlot(f.l) || !FixedOrSlot(f.d)) return nullptr;
  for (std::uint8_t i = 0; i < f.steps; ++i) {
    if (f.step[i].op == kAssignOp || !SeqStepFits(f.step[i].op, f.step[i].src, isSigned, divisorTaken)) return nullptr;
  }
  const int last = f.op == kAssignOp ? 0 : f.op == CalcAdd ? 1 : f.op == CalcSub ? 2 : f.op == CalcMul ? 3 : -1;
  if (last < 0) return nullptr;
  MarkConstDivision(f, 0, isSigned);
  const auto op = [&](std::uint8_t i) {
    return i < f.steps ? static_cast<std::size_t>(SeqOpOf(f.step[i].op)) : std::size_t{sNone};
  };
  return kTempI32[(op(0) * S1 + op(1)) * 4 + static_cast<std::size_t>(last)];
}

FastFn ChooseFastFn(const Instr& ins) {
  const FastArgs* f = ins.fx;
  if (!f) return nullptr;
  switch (ins.op) {
    case IXAssign: {
      // A byte from a byte: U8, S8 and Char copy their one byte.
      const auto byteCode = [](BT code) { return code == BT::tcU8 || code == BT::tcS8 || code == BT::tcChar; };
      const int where = Pair(f->d, f->l);
      const int pops = PopsOf(*f);
      if (!byteCode(f->d.code) || !byteCode(f->l.code) || where < 0 || pops < 0 || f->pushes) return nullptr;
      const_cast<FastArgs&>(*f).step[0].src = f->l;
      return kAssignByte[static_cast<std::size_t>(where * 3 + pops)];
    }
    case IXBoolBranch: {
      const int lw = WhereOf(f->l);
      return lw < 0 ? nullptr : kBoolBranch[lw];
    }
    case IXIncDec: {
      // INC/DEC: a CALC of a constant 1.
      static const std::uint32_t one = 1;
      const int dw = WhereOf(f->d);
      const int pops = PopsOf(*f);
      if (dw < 0 || f->pushes > 1 || pops < 0) return nullptr;
      auto& g = const_cast<FastArgs&>(*f);
      g.step[0].src = FastOperand{};
      g.step[0].src.mode = FastOperand::kFixed;
      g.step[0].src.fixed = true;
      g.step[0].src.code = BT::tcU32;
      g.step[0].src.data = const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(&one));
      const int op = f->op == CalcAdd ? kAdd : kSub;
      return kChainI32[static_cast<std::size_t>((op * W * W + static_cast<unsigned>(dw) * W + kF) * 3 +
                                                static_cast<unsigned>(pops))];
    }
    case IXChainI32: {
      if (f->steps >= 2) return SeqChainFn(const_cast<FastArgs&>(*f));
      const int pops = PopsOf(*f);
      if (f->steps != 1 || f->pushes > 1 || pops < 0) return nullptr;
      const int op = ConstDivision(I32OpOf(f->step[0].op, f->d.code == BT::tcS32), *f);
      const int where = Pair(f->d, f->step[0].src);
      if (op < 0 || where < 0) return nullptr;
      return kChainI32[static_cast<std::size_t>((op * W * W + static_cast<unsigned>(where)) * 3 + static_cast<unsigned>(pops))];
    }
    case IXPushCalcI32: {
      if (f->steps == 0 && !f->vptr && WhereOf(f->l) >= 0) return kPushI32[WhereOf(f->l)];
      if (f->steps != 1 || f->vptr) return nullptr;
      const int op = ConstDivision(I32OpOf(f->step[0].op, f->d.code == BT::tcS32), *f);
      const int where = Pair(f->l, f->step[0].src);
      if (op < 0 || where < 0) return nullptr;
      return kPushCalcI32[static_cast<std::size_t>(op * W * W + static_cast<unsigned>(where))];
    }
    case IXCmpBranchI32: case IXCmpJumpI32: case IXStepJumpI32: {
      const int where = Pair(f->l, f->r);
      if (where < 0) return nullptr;
      // The stepped variable is fixed or a plain slot; the flag is a stack slot.
      const int dw = WhereOf(f->d);
      if (ins.op == IXStepJumpI32 && dw != kF && dw != kS) return nullptr;
      if (ins.op != IXCmpBranchI32 && WhereOf(f->step[0].src) != kS) return nullptr;
      std::uint8_t cmp = ins.op == IXCmpBranchI32 ? f->op : f->step[0].op;
      if (ins.op == IXCmpBranchI32 && f->invert) cmp = Negated(cmp);
      const std::size_t index = cmp * 2 * W * W + (f->l.code == BT::tcS32 ? W * W : 0u) + static_cast<unsigned>(where);
      if (ins.op == IXCmpBranchI32) {
        const unsigned kind = f->l.code == BT::tcS32   ? kS32
                              : f->l.code == BT::tcU32 ? kU32
                              : (f->l.code == BT::tcDouble || f->l.code == BT::tcExtended) ? kFloat
                                                                                              : kByte;
        return kCmpBranchI32[(cmp * kCmpKinds + kind) * W * W + static_cast<unsigned>(where)];
      }
      if (ins.op == IXCmpJumpI32) return kCmpJumpI32[index];
      const std::size_t jumpIndex = ((cmp * 2 + (f->l.code == BT::tcS32 ? 1u : 0u)) * 2 + static_cast<unsigned>(dw)) * W * W +
                                    static_cast<unsigned>(where);
      int by = 0;
      if (f->steps) {
        const int bw = WhereOf(f->step[1].src);
        if (bw != kF && bw != kS) return nullptr;
        by = bw == kF ? 1 : 2;
      }
      return kStepJumpI32[jumpIndex * 3 + static_cast<unsigned>(by)];
    }
    case IXChainD: {
      const int pops = PopsOf(*f);
      if (f->steps != 1 || f->pushes > 1 || pops < 0) return nullptr;
      const int op = DOpOf(f->step[0].op);
      const int where = Pair(f->d, f->step[0].src);
      if (op < 0 || where < 0) return nullptr;
      const bool sd = f->step[0].src.code == BT::tcDouble;
      return kChainD[static_cast<std::size_t>(
          ((op * 2 + (sd ? 1 : 0)) * W * W + static_cast<unsigned>(where)) * 3 + static_cast<unsigned>(pops))];
    }
    case IXPushCalc: {
      // A Double temporary with at most one step.
      if (f->d.code != BT::tcDouble || f->steps > 1 || !(f->l.code == BT::tcDouble || f->l.code == BT::tcExtended ||
                                                         f->l.code == BT::tcS32 || f->l.code == BT::tcU32)) {
        return nullptr;
      }
      const int sw = WhereOf(f->l);
      const int yw = f->steps == 0 ? static_cast<int>(kNone) : WhereOf(f->step[0].src);
      if (sw < 0 || yw < 0 || (f->steps && f->step[0].op > CalcDiv)) return nullptr;
      return kPushCalcD[static_cast<std::size_t>(sw * (kNone + 1) + yw)];
    }
    case IXArgCall: {
      const int sw = WhereOf(f->l);
      const int yw = f->steps == 0 ? static_cast<int>(kNone) : WhereOf(f->step[0].src);
      if (f->steps > 1 || sw < 0 || yw < 0 || (f->prePops != 0 && f->prePops != 2)) return nullptr;
      if (yw == kF && (f->step[0].op == CalcAdd || f->step[0].op == CalcSub)) {
        const int op = f->step[0].op == CalcAdd ? 0 : 1;
        return kArgCallConstI32[static_cast<std::size_t>(((sw * 2 + op) * 2 + f->prePops / 2) * 2 + f->pushes - 1)];
      }
      return kArgCallI32[static_cast<std::size_t>(((sw * (kNone + 1) + yw) * 2 + f->prePops / 2) * 2 + f->pushes - 1)];
    }
    case IXChainRet: {
      const int dw = WhereOf(f->d), sw = WhereOf(f->step[0].src);
      int op = -1;
      if (f->step[0].op == 0xFE) op = 0;
      if (f->step[0].op == CalcAdd) op = 1;
      if (f->step[0].op == CalcSub) op = 2;
      if (f->steps != 1 || !(f->d.code == BT::tcS32 || f->d.code == BT::tcU32) || op < 0 ||
          (dw != kS && dw != kR) || sw < 0 || (f->prePops != 0 && f->prePops != 2) || f->pops > 1) {
        return nullptr;
      }
      return kChainRetI32[static_cast<std::size_t>(
          ((((op * 2 + (dw - kS)) * W + sw) * 2 + f->prePops / 2) * 2 + f->pops) * 2 + (f->bareReturn ? 1 : 0))];
    }
    default:
      return nullptr;
  }
}

FastFn PopPushFn(bool push) { return push ? &PopPush<true> : &PopPush<false>; }

}  // namespace velmora::engine::fast
