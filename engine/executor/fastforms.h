// What the fused forms (fusion.cpp) need at run time: operands found by the shape
// loading gave them, and the typed operations, each exactly what the general value
// operations do for its types.
//
// The handlers here return false (or nullptr) wherever the general rules would do
// something else or raise; the form then gives way to its first instruction, which does
// it the general way.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/common/opcodes.h"
#include "engine/executor/decoded.h"
#include "engine/executor/exec.h"

#if defined(__GNUC__)
#define VELMORA_ALWAYS_INLINE __attribute__((always_inline))
#else
#define VELMORA_ALWAYS_INLINE
#endif

namespace velmora::engine::fast {

using BT = BaseType;

// Three-way comparison; unordered floats compare as equal, as the general path does.
template <typename T>
inline int Three(T a, T b) { return (a > b) - (a < b); }

// Where a step's index variable holds its value; nullptr when its cell is out of range or
// of another type.
VELMORA_ALWAYS_INLINE inline const std::uint8_t* IndexAt(const FastOperand::Step& s, Cell* cells,
                                                         std::uint32_t base, std::uint32_t count) {
  if (s.fixedIndex) return s.indexData;
  const std::uint32_t cell = s.index + base;
  if (cell >= count || cells[cell].code != s.indexCode) return nullptr;
  return cells[cell].inl;
}

// The value a path operand names, pointers followed on the way; nullptr when a cell or
// range check fails or the value is not of the operand's base type.
std::uint8_t* FastPath(const FastOperand& o, Cell* cells, std::uint32_t base, std::uint32_t count,
                       bool follow, const TPSTypeRec** typeOut);

// One index step into an array or record, with the general rules' checks: false when the
// index is out of range or the type has no elements.
template <typename Type>
VELMORA_ALWAYS_INLINE inline bool IndexStep(Type*& t, std::uint8_t*& data, std::uint32_t index) {
  switch (t->code) {
    case BT::tcDynArray: {
      ArrRep* arr = Load<ArrRep*>(data);
      if (!arr || index >= arr->length) return false;
      t = arr->element;
      data = arr->data() + std::size_t{index} * t->memSize;
      return true;
    }
    case BT::tcRecord:
      if (index >= t->fields.size()) return false;
      data += t->fieldOffsets[index];
      t = t->fields[index];
      return true;
    case BT::tcStaticArray:
      if (index >= t->count) return false;
      t = t->element;
      data += std::size_t{index} * t->memSize;
      return true;
    default:
      return false;
  }
}

// A typed path (fusion.cpp knew every container's type): type-record comparisons and
// offsets instead of the general walk.
// Where a typed path starts: its fixed address, or its slot's cell if of the root type,
// or what the slot's pointer refers to if that is; nullptr otherwise.
VELMORA_ALWAYS_INLINE inline std::uint8_t* TypedRoot(const FastOperand& o, Cell* cells, std::uint32_t base,
                                                     std::uint32_t count) {
  if (o.fixed) return o.data;
  const std::uint32_t index = o.slot + base;
  if (index >= count) return nullptr;
  Cell* c = cells + index;
  if (c->type == o.rootType) return c->data;
  if (c->code != BT::tcPointer) return nullptr;
  const auto* p = reinterpret_cast<const PointerValue*>(c->inl);
  if (!p->data || p->type != o.rootType) return nullptr;
  return p->data;
}

inline std::uint8_t* TypedPathWalk(const FastOperand& o, Cell* cells, std::uint32_t base,
                                   std::uint32_t count) {
  std::uint8_t* data = TypedRoot(o, cells, base, count);
  if (!data) return nullptr;
  for (std::uint8_t i = 0; i < o.steps; ++i) {
    const FastOperand::Step& s = o.step[i];
    if (s.container == BT::tcRecord) {
      data += s.size;
      continue;
    }
    std::uint32_t index = s.index;
    if (s.byVar) {
      const std::uint8_t* at = IndexAt(s, cells, base, count);
      if (!at) return nullptr;
      index = s.indexCode == BT::tcU8 ? *at : Load<std::uint32_t>(at);
    }
    if (s.container == BT::tcDynArray) {
      ArrRep* arr = Load<ArrRep*>(data);
      if (!arr || index >= arr->length || arr->element != s.element) return nullptr;
      data = arr->data() + std::size_t{index} * s.size;
    } else {
      if (index >= s.count) return nullptr;
      data += std::size_t{index} * s.size;
    }
  }
  return data;
}

// The same, the common element of a dynamic array (and fields of it) straight through.
VELMORA_ALWAYS_INLINE inline std::uint8_t* TypedPath(const FastOperand& o, Cell* cells, std::uint32_t base,
                                                     std::uint32_t count) {
  const FastOperand::Step& s = o.step[0];
  if (!o.element) return TypedPathWalk(o, cells, base, count);
  const std::uint8_t* data = TypedRoot(o, cells, base, count);
  if (!data) return nullptr;
  const std::uint8_t* at = IndexAt(s, cells, base, count);
  if (!at) return nullptr;
  const std::uint32_t index = s.indexCode == BT::tcU8 ? *at : Load<std::uint32_t>(at);
  ArrRep* arr = Load<ArrRep*>(data);
  if (!arr || index >= arr->length || arr->element != s.element) return nullptr;
  return arr->data() + std::size_t{index} * s.size + o.tail;
}

VELMORA_ALWAYS_INLINE inline std::uint8_t* FastValue(const FastOperand& o, Cell* cells,
                                                     std::uint32_t base, std::uint32_t count) {
  if (o.mode == FastOperand::kFixed) return o.data;
  if (o.mode == FastOperand::kSlot) {
    const std::uint32_t index = o.slot + base;
    if (index >= count) return nullptr;
    Cell* c = cells + index;
    if (c->code == o.code) return c->inl;
    if (c->code != BT::tcPointer) return nullptr;
    const auto* p = reinterpret_cast<const PointerValue*>(c->inl);
    if (!p->data || !p->type || p->type->code != o.code) return nullptr;
    return p->data;
  }
  if (o.typed) return TypedPath(o, cells, base, count);
  return FastPath(o, cells, base, count, true, nullptr);
}

inline long double LoadExtendedValue(const std::uint8_t* p) {
  long double v = 0;
  std::memcpy(&v, p, 10);
  return v;
}

inline void StoreExtendedValue(std::uint8_t* p, long double v) {
  std::memset(p, 0, 16);
  std::memcpy(p, &v, 10);
}

// A float operand (Double, Extended, S32, U32) in extended precision.
VELMORA_ALWAYS_INLINE inline long double FloatOf(const std::uint8_t* p, BT code) {
  switch (code) {
    case BT::tcDouble: return Load<double>(p);
    case BT::tcExtended: return LoadExtendedValue(p);
    case BT::tcS32: return Load<std::int32_t>(p);
    default: return Load<std::uint32_t>(p);
  }
}

// A 64-bit integer operand (S64, S32, U32).
VELMORA_ALWAYS_INLINE inline std::uint64_t Int64Of(const std::uint8_t* p, BT code) {
  switch (code) {
    case BT::tcS64: return Load<std::uint64_t>(p);
    case BT::tcS32: return static_cast<std::uint64_t>(std::int64_t{Load<std::int32_t>(p)});
    default: return Load<std::uint32_t>(p);
  }
}

// dest := src for the pairs fusion.cpp's Assignable allows.
VELMORA_ALWAYS_INLINE inline void FastAssign(std::uint8_t* d, BT dc, const std::uint8_t* s, BT sc) {
  switch (dc) {
    case BT::tcS32: case BT::tcU32:
      switch (sc) {
        case BT::tcS32: case BT::tcU32: case BT::tcS64: std::memcpy(d, s, 4); return;
        case BT::tcS8: Store(d, static_cast<std::uint32_t>(std::int32_t{static_cast<std::int8_t>(*s)})); return;
        default: Store(d, std::uint32_t{*s}); return;
      }
    case BT::tcU8: case BT::tcS8: case BT::tcChar: *d = *s; return;
    case BT::tcS64: Store(d, Int64Of(s, sc)); return;
    case BT::tcDouble:
      if (sc == BT::tcDouble) {
        std::memcpy(d, s, 8);
      } else {
        Store(d, static_cast<double>(FloatOf(s, sc)));
      }
      return;
    case BT::tcExtended: StoreExtendedValue(d, FloatOf(s, sc)); return;
    default: {  // AnsiString
      if (d == s) return;
      auto* rep = Load<AnsiRep*>(d);
      auto* src = Load<AnsiRep*>(s);
      StrAddRef(src);
      StrRelease(rep);
      Store(d, src);
      return;
    }
  }
}

// 32-bit integer operator; false for a zero divisor.
VELMORA_ALWAYS_INLINE inline bool Int32Op(std::uint8_t op, bool isSigned, std::uint32_t& l, std::uint32_t r) {
  switch (op) {
    case CalcAdd: l += r; return true;
    case CalcSub: l -= r; return true;
    case CalcMul: l *= r; return true;
    case CalcAnd: l &= r; return true;
    case CalcOr: l |= r; return true;
    case CalcXor: l ^= r; return true;
    case CalcShl: l <<= (r & 31); return true;
    case CalcShr: l >>= (r & 31); return true;
    default: {  // CalcDiv, CalcMod
      if (r == 0) return false;
      if (!isSigned) {
        l = op == CalcDiv ? l / r : l % r;
      } else if (static_cast<std::int32_t>(r) == -1) {
        l = op == CalcDiv ? 0u - l : 0u;
      } else {
        const auto a = static_cast<std::int32_t>(l), b = static_cast<std::int32_t>(r);
        l = static_cast<std::uint32_t>(op == CalcDiv ? a / b : a % b);
      }
      return true;
    }
  }
}

// Signed div and mod by a constant d with |d| >= 2, by multiply and shift. With
// shift = 31 + ceil(log2 |d|) and magic = floor(2^shift / |d|) + 1 (at most 2^32),
// floor(n * magic / 2^shift) is the truncated n / |d| for 0 <= n < 2^31, and one less
// than it for -2^31 <= n < 0; the signed product fits 64 bits. Results are those of
// Int32Op for every dividend.
VELMORA_ALWAYS_INLINE inline bool SetConstDivisor(FastArgs& f, std::uint32_t divisorBits) {
  const auto d = static_cast<std::int32_t>(divisorBits);
  if (d >= -1 && d <= 1) return false;
  const std::uint32_t abs = d < 0 ? 0u - divisorBits : divisorBits;
  int bits = 0;  // ceil(log2 abs)
  while ((std::uint64_t{1} << bits) < abs) ++bits;
  f.divShift = static_cast<std::uint8_t>(31 + bits);
  f.divMagic = static_cast<std::int64_t>((std::uint64_t{1} << f.divShift) / abs + 1);
  f.divisor = divisorBits;
  f.divNegative = d < 0;
  return true;
}

VELMORA_ALWAYS_INLINE inline std::uint32_t DivByConst(std::uint32_t l, const FastArgs& f) {
  const std::int64_t a = static_cast<std::int32_t>(l);
  // The arithmetic shift right of a negative product rounds down: a < 0 adds one back.
  const auto q = static_cast<std::uint32_t>(((a * f.divMagic) >> f.divShift) - (a >> 63));
  return f.divNegative ? 0u - q : q;
}

VELMORA_ALWAYS_INLINE inline std::uint32_t ModByConst(std::uint32_t l, const FastArgs& f) {
  return l - DivByConst(l, f) * f.divisor;
}

// Float operator in extended precision, rounded once to the destination's precision;
// false where the general path raises (zero divisor, overflow, invalid result).
VELMORA_ALWAYS_INLINE inline bool FloatOp(std::uint8_t op, bool toDouble, long double& l, long double r) {
  long double result;
  switch (op) {
    case CalcAdd: result = l + r; break;
    case CalcSub: result = l - r; break;
    case CalcMul: result = l * r; break;
    default:
      if (r == 0) return false;
      result = l / r;
      break;
  }
  if (toDouble) result = static_cast<double>(result);
  if (!std::isfinite(result)) return false;
  l = result;
  return true;
}

// dest := dest op src for the cases fusion.cpp's Calculable allows (op 0xFF: negation).
// False: the general path must do it.
VELMORA_ALWAYS_INLINE inline bool FastCalc(std::uint8_t op, std::uint8_t* d, BT dc, const std::uint8_t* s, BT sc) {
  switch (dc) {
    case BT::tcS32: case BT::tcU32: {
      std::uint32_t l = Load<std::uint32_t>(d);
      if (op == 0xFF) {
        l = 0u - l;
      } else if (!Int32Op(op, dc == BT::tcS32, l, Load<std::uint32_t>(s))) {
        return false;
      }
      Store(d, l);
      return true;
    }
    case BT::tcDouble: case BT::tcExtended: {
      long double l = FloatOf(d, dc);
      if (op == 0xFF) {
        l = -l;
      } else if (!FloatOp(op, dc == BT::tcDouble, l, FloatOf(s, sc))) {
        return false;
      }
      if (dc == BT::tcDouble) {
        Store(d, static_cast<double>(l));
      } else {
        StoreExtendedValue(d, l);
      }
      return true;
    }
    case BT::tcS64: {
      const std::uint64_t l = Load<std::uint64_t>(d), r = Int64Of(s, sc);
      Store(d, op == CalcAdd ? l + r : op == CalcSub ? l - r : l * r);
      return true;
    }
    case BT::tcU8:
      *d = op == CalcAnd ? (*d & *s) : op == CalcOr ? (*d | *s) : (*d ^ *s);
      return true;
    default: {  // AnsiString + AnsiString or Char
      AnsiRep* rep = Load<AnsiRep*>(d);
      const std::string_view tail = sc == BT::tcChar ? std::string_view(reinterpret_cast<const char*>(s), 1)
                                                     : StrView(Load<AnsiRep*>(s));
      try {
        StrAppend(rep, tail);
      } catch (const std::bad_alloc&) {
        return false;  // nothing changed; the general path reports it
      }
      Store(d, rep);
      return true;
    }
  }
}

// One step of a 32-bit integer chain: 0xFE assigns, else the operator; false for a zero
// divisor.
VELMORA_ALWAYS_INLINE inline bool ChainStepI32(std::uint8_t op, std::uint8_t* d, BT dc, const std::uint8_t* s, BT) {
  std::uint32_t value = Load<std::uint32_t>(s);
  if (op != 0xFE) {
    std::uint32_t l = Load<std::uint32_t>(d);
    if (!Int32Op(op, dc == BT::tcS32, l, value)) return false;
    value = l;
  }
  Store(d, value);
  return true;
}

// One step of a Double chain; false where the general path raises.
VELMORA_ALWAYS_INLINE inline bool ChainStepD(std::uint8_t op, std::uint8_t* d, BT, const std::uint8_t* s, BT sc) {
  if (op == 0xFE) {
    if (sc == BT::tcDouble) {
      std::memcpy(d, s, 8);
    } else {
      Store(d, static_cast<double>(FloatOf(s, sc)));
    }
    return true;
  }
  long double l = Load<double>(d);
  if (!FloatOp(op, true, l, FloatOf(s, sc))) return false;
  Store(d, static_cast<double>(l));
  return true;
}

// Three-way comparison of the pairs fusion.cpp's Comparable allows.
VELMORA_ALWAYS_INLINE inline int FastCompare(const std::uint8_t* l, BT lc, const std::uint8_t* r, BT rc) {
  switch (lc) {
    case BT::tcS32: return Three(Load<std::int32_t>(l), Load<std::int32_t>(r));
    case BT::tcU32: return Three(Load<std::uint32_t>(l), Load<std::uint32_t>(r));
    case BT::tcU8: case BT::tcChar: return Three(*l, *r);
    case BT::tcS64: return Three(Load<std::int64_t>(l), static_cast<std::int64_t>(Int64Of(r, rc)));
    case BT::tcDouble: case BT::tcExtended: return Three(FloatOf(l, lc), FloatOf(r, rc));
    default: {
      const int c = StrView(Load<AnsiRep*>(l)).compare(StrView(Load<AnsiRep*>(r)));
      return (c > 0) - (c < 0);
    }
  }
}

VELMORA_ALWAYS_INLINE inline bool Holds(std::uint8_t op, int c) {
  switch (op) {
    case CmpGreaterEqual: return c >= 0;
    case CmpLessEqual: return c <= 0;
    case CmpGreater: return c > 0;
    case CmpLess: return c < 0;
    case CmpNotEqual: return c != 0;
    default: return c == 0;
  }
}

// Makes the cell at `cell` an initialised inline cell of the type (room checked).
VELMORA_ALWAYS_INLINE inline void InitInlineCell(Cell* cell, TPSTypeRec* type) {
  cell->type = type;
  cell->data = cell->inl;
  cell->code = type->code;
  std::memset(cell->inl, 0, sizeof(cell->inl));
}

// The same for a cell whose whole inline value the caller writes next.
VELMORA_ALWAYS_INLINE inline void SetInlineCellType(Cell* cell, TPSTypeRec* type) {
  cell->type = type;
  cell->data = cell->inl;
  cell->code = type->code;
}

// Writes a return-address cell's value field by field (a struct copied in one piece
// goes through memory the next loads cannot forward from).
VELMORA_ALWAYS_INLINE inline void StoreReturnAddress(std::uint8_t* at, TPSInternalProcRec* proc,
                                                     const Instr* resume, std::uint32_t base) {
  static_assert(offsetof(ReturnAddress, proc) == 0 && offsetof(ReturnAddress, resume) == 8 &&
                offsetof(ReturnAddress, position) == 16 && offsetof(ReturnAddress, savedBase) == 20);
  Store(at, proc);
  Store(at + 8, resume);
  Store(at + 16, (std::uint64_t{base} << 32) | (resume ? resume->pos : 0u));
}

// Whether the top n cells can go without the general pop: scalars, pointer cells that
// own nothing and strings (released).
VELMORA_ALWAYS_INLINE inline bool CanDrop(const Cell* cells, std::uint32_t count, std::uint32_t n) {
  constexpr std::uint32_t kScalars =
      (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) |
      (1u << 9) | (1u << 17) | (1u << 18) | (1u << 20) | (1u << 21) | (1u << 24) | (1u << 25);
  if (n > count) return false;
  for (std::uint32_t i = count - n; i < count; ++i) {
    const auto code = static_cast<std::uint32_t>(cells[i].code);
    if (code < 32 && ((kScalars >> code) & 1u)) continue;
    if (cells[i].code == BT::tcAnsiString) continue;
    if (cells[i].code == BT::tcPointer && !reinterpret_cast<const PointerValue*>(cells[i].inl)->owns) continue;
    return false;
  }
  return true;
}

// Whether the top n cells have the base types the fused form expects to pop (popCodes):
// scalars, and pointer cells that own nothing. Then Drop removes them.
VELMORA_ALWAYS_INLINE inline bool PlainPops(const std::uint8_t* codes, const Cell* cells, std::uint32_t count,
                                            std::uint32_t n) {
  if (n > count) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    const Cell& c = cells[count - 1 - i];
    if (static_cast<std::uint8_t>(c.code) != codes[i]) return false;
    if (c.code == BT::tcPointer && reinterpret_cast<const PointerValue*>(c.inl)->owns) return false;
  }
  return true;
}
VELMORA_ALWAYS_INLINE inline bool PlainPops(const FastArgs& f, const Cell* cells, std::uint32_t count,
                                            std::uint32_t n) {
  return PlainPops(f.popCodes, cells, count, n);
}

// Drops the top n cells CanDrop allowed.
VELMORA_ALWAYS_INLINE inline void DropCells(TPSStack& stack, Cell* cells, std::uint32_t n) {
  const std::uint32_t count = stack.Count();
  for (std::uint32_t i = count - n; i < count; ++i) {
    if (cells[i].code == BT::tcAnsiString) {
      auto* rep = Load<AnsiRep*>(cells[i].inl);
      StrRelease(rep);
    }
  }
  stack.Drop(n);
}


// The call-threaded form for a fused instruction's shape, or nullptr (fastforms.cpp).
FastFn ChooseFastFn(const Instr& ins);

// Step operators of the 32-bit sequences besides the CALC operators: assign, and signed
// div and mod by the form's constant divisor.
constexpr std::uint8_t kAssignOp = 0xFE;
constexpr std::uint8_t kSeqDivC = 0xFC;
constexpr std::uint8_t kSeqModC = 0xFB;

// A POP of a plain cell alone or with the PUSHTYPE of an inline type after it (fusion.cpp's
// FusePopPush).
FastFn PopPushFn(bool push);

// A 32-bit temporary worked out without being pushed (fusion.cpp's FuseTempI32): the
// form for its shape, or nullptr.
FastFn ChooseTempFn(FastArgs& f);

// Whether a step joins a 32-bit sequence: a fixed or plain-slot operand and assign, add,
// sub or mul, or a signed div or mod by a constant other than 0, 1 and -1 (one per form;
// divisorTaken says whether an earlier step took it).
bool SeqStepFits(std::uint8_t op, const FastOperand& src, bool isSigned, bool& divisorTaken);

}  // namespace velmora::engine::fast

namespace velmora::engine {
// The run loop's state a call-threaded form works on.
struct FastCtx {
  Cell* cells;
  TPSStack* stack;
  bool* jumpFlag;
  // For the forms that call and return: the run loop's state they change. `base` is the
  // run loop's stack base, handed back after each form.
  TPSExec* exec;
  std::uint32_t base;
  std::int64_t* stackBase;
  TPSInternalProcRec** currentProc;
  bool* pendingReturn;
  const std::vector<TPSExceptionHandler>* frames;
  TPSTypeRec* pointerType;
  TPSTypeRec* returnAddressType;
};
}  // namespace velmora::engine
