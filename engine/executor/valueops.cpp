// Readers, assignment, operators and comparisons on cells of every base type.
#include "engine/executor/valueops.h"

#include <cmath>
#include <limits>

#include "engine/common/namehash.h"
#include "engine/common/opcodes.h"
#include "engine/common/runtime_errors.h"
#include "engine/executor/exec.h"
#include "engine/executor/fastforms.h"

namespace velmora::engine {

namespace {

using BT = BaseType;

ValueRef FollowSource(ValueRef v) {
  // Only one level is followed; a pointer with a null target or null type throws instead of being
  // read.
  if (v.type->code != BT::tcPointer) return v;
  const auto p = Load<PointerValue>(v.data);
  if (!p.data || !p.type) ThrowTypeMismatch();
  return {p.data, p.type};
}

// Raised for operations the given type pair does not support.
[[noreturn]] void Refuse() { ThrowCode(ErTypeMismatch); }

bool IsSigned(BT code) {
  // Only the three signed fixed-width kinds count; S64 is handled on its own paths.
  return code == BT::tcS8 || code == BT::tcS16 || code == BT::tcS32;
}

// The ordinal bits of a U8..S32, Char or WideChar value, sign-extended for signed kinds.
std::int64_t OrdinalBits(ValueRef v) {
  // Non-ordinal kinds give 0, so callers check the code first. Byte 0xFF reads as -1 for S8 and as
  // 255 for U8.
  switch (v.type->code) {
    case BT::tcU8: case BT::tcChar: return v.data[0];
    case BT::tcS8: return static_cast<std::int8_t>(v.data[0]);
    case BT::tcU16: case BT::tcWideChar: return Load<std::uint16_t>(v.data);
    case BT::tcS16: return Load<std::int16_t>(v.data);
    case BT::tcU32: return Load<std::uint32_t>(v.data);
    case BT::tcS32: return Load<std::int32_t>(v.data);
    default: return 0;
  }
}

// Stores the low bytes of an integer into an ordinal of the type's size.
void StoreOrdinal(ValueRef dest, std::uint64_t value) {
  // The width comes from memSize, not the code, and the value is truncated: storing 300 into a
  // 1-byte ordinal leaves 44.
  switch (dest.type->memSize) {
    case 1: dest.data[0] = static_cast<std::uint8_t>(value); break;
    case 2: Store(dest.data, static_cast<std::uint16_t>(value)); break;
    case 4: Store(dest.data, static_cast<std::uint32_t>(value)); break;
    default: Store(dest.data, value); break;
  }
}

long double LoadExtended(const std::uint8_t* p) {
  long double v = 0;
  std::memcpy(&v, p, 10);
  return v;
}

void StoreExtended(std::uint8_t* p, long double v) {
  // The full 16 bytes are cleared first, so the six bytes after the 10-byte value are zero.
  std::memset(p, 0, 16);
  std::memcpy(p, &v, 10);
}

bool IsBooleanType(const TPSTypeRec* type) {
  // A U8 counts as boolean only when its export name, upper-cased, is BOOLEAN; ReadVariant uses
  // this to make boolean variants.
  return type->code == BT::tcU8 && UpperName(type->exportName) == "BOOLEAN";
}

bool SameSetType(const TPSTypeRec* a, const TPSTypeRec* b) {
  // Only the bit counts are compared, so two distinct set types of the same size are compatible.
  return b->code == BT::tcSet && a->bits == b->bits;
}

bool SameRecordType(const TPSTypeRec* a, const TPSTypeRec* b) {
  if (a == b) return true;
  // Field types are compared by identity, position by position.
  if (b->code != BT::tcRecord || a->fields.size() != b->fields.size()) return false;
  for (std::size_t i = 0; i < a->fields.size(); ++i) {
    if (a->fields[i] != b->fields[i]) return false;
  }
  return true;
}

bool SameStaticArrayType(const TPSTypeRec* a, const TPSTypeRec* b) {
  return a == b || (b->code == BT::tcStaticArray && a->element == b->element && a->count == b->count);
}

std::int64_t RealToCurrency(long double value) {
  // Scales by 10000 and rounds with nearbyint: 1.23456 becomes 12345.6 and then 12346.
  const long double scaled = std::nearbyint(value * 10000.0L);
  // The negated range test also catches NaN, since every comparison with NaN is false; such values
  // give the int64 minimum.
  if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L)) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(scaled);
}

long double CheckedReal(long double result, long double a, long double b) {
  // An infinity from finite operands is an overflow, and a NaN from non-NaN operands (e.g.
  // infinity minus infinity) is a math error; special values passed in flow through.
  if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) {
    throw EMathError("Floating point overflow");
  }
  if (std::isnan(result) && !std::isnan(a) && !std::isnan(b)) throw EMathError();
  return result;
}

template <typename Ch>
int CompareText(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b) {
  // Compares by code unit and reduces the result to -1, 0 or 1.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Three-way comparison result to the operator's truth; sets take their own path.
bool Ordered(std::uint8_t op, int c) {
  // Codes above CmpEqual have no three-way meaning and are refused.
  if (op > CmpEqual) Refuse();
  return fast::Holds(op, c);
}

template <typename T>
int Three(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Readers

namespace {
std::int64_t VariantOrdinal(const Variant& v) {
  // A string variant must be exactly one UTF-16 unit and gives that unit's code, e.g. 'A' gives
  // 65; any other variant converts numerically.
  if (v.vt == varString || v.vt == varUString || v.vt == varOleStr) {
    const std::u16string text = VarToWide(v);
    if (text.size() != 1) ThrowTypeMismatch();
    return text[0];
  }
  return VarToInt64(v);
}
}  // namespace

std::uint32_t ReadUInt(ValueRef v) {
  v = FollowSource(v);
  // Ordinals give their bits, so an S8 of -1 reads as 4294967295; S64 keeps its low 32 bits.
  if (IsOrdinalCode(v.type->code)) return static_cast<std::uint32_t>(OrdinalBits(v));
  if (v.type->code == BT::tcS64) return static_cast<std::uint32_t>(Load<std::int64_t>(v.data));
  if (v.type->code == BT::tcVariant) return static_cast<std::uint32_t>(VariantOrdinal(Load<Variant>(v.data)));
  ThrowTypeMismatch();
}

// The same bits as ReadUInt, reinterpreted as signed.
std::int32_t ReadInt(ValueRef v) { return static_cast<std::int32_t>(ReadUInt(v)); }

std::int64_t ReadInt64(ValueRef v) {
  v = FollowSource(v);
  // Ordinals are sign-extended by kind, so a U32 stays positive and an S32 may be negative.
  if (IsOrdinalCode(v.type->code)) return OrdinalBits(v);
  if (v.type->code == BT::tcS64) return Load<std::int64_t>(v.data);
  if (v.type->code == BT::tcVariant) return VarToInt64(Load<Variant>(v.data));
  ThrowTypeMismatch();
}

long double ReadReal(ValueRef v) {
  v = FollowSource(v);
  switch (v.type->code) {
    case BT::tcSingle: return Load<float>(v.data);
    case BT::tcDouble: return Load<double>(v.data);
    case BT::tcExtended: return LoadExtended(v.data);
    case BT::tcS64: return static_cast<long double>(Load<std::int64_t>(v.data));
    // Currency is stored scaled by 10000: 12345 reads as 1.2345.
    case BT::tcCurrency: return static_cast<long double>(Load<std::int64_t>(v.data)) / 10000.0L;
    case BT::tcVariant: return VarToReal(Load<Variant>(v.data));
    default:
      // Ordinals are accepted through the default branch, after the float and wide kinds.
      if (IsOrdinalCode(v.type->code)) return static_cast<long double>(OrdinalBits(v));
      ThrowTypeMismatch();
  }
}

std::int64_t ReadCurrency(ValueRef v) {
  v = FollowSource(v);
  switch (v.type->code) {
    case BT::tcCurrency: return Load<std::int64_t>(v.data);
    // Currency is returned raw; every other kind is scaled through RealToCurrency, so the S64
    // value 5 gives 50000.
    case BT::tcS64: return RealToCurrency(static_cast<long double>(Load<std::int64_t>(v.data)));
    case BT::tcVariant: return VarToCurrency(Load<Variant>(v.data));
    default: return RealToCurrency(ReadReal(v));
  }
}

std::string ReadAnsi(ValueRef v) {
  v = FollowSource(v);
  switch (v.type->code) {
    case BT::tcAnsiString: case BT::tcPChar: return std::string(StrView(Load<AnsiRep*>(v.data)));
    // A Char gives a one-byte string; the wide kinds are converted to UTF-8.
    case BT::tcChar: return std::string(1, static_cast<char>(v.data[0]));
    case BT::tcWideString: case BT::tcUnicodeString:
      return Utf16ToUtf8(StrView(Load<WideRep*>(v.data)));
    case BT::tcWideChar: {
      const char16_t c = Load<char16_t>(v.data);
      return Utf16ToUtf8(std::u16string_view(&c, 1));
    }
    case BT::tcVariant: return VarToAnsi(Load<Variant>(v.data));
    default: ThrowTypeMismatch();
  }
}

std::u16string ReadWide(ValueRef v) {
  v = FollowSource(v);
  switch (v.type->code) {
    case BT::tcWideString: case BT::tcUnicodeString:
      return std::u16string(StrView(Load<WideRep*>(v.data)));
    case BT::tcWideChar: return std::u16string(1, Load<char16_t>(v.data));
    case BT::tcAnsiString: case BT::tcPChar: return Utf8ToUtf16(StrView(Load<AnsiRep*>(v.data)));
    case BT::tcChar: {
      const char c = static_cast<char>(v.data[0]);
      return Utf8ToUtf16(std::string_view(&c, 1));
    }
    case BT::tcVariant: return VarToWide(Load<Variant>(v.data));
    default: ThrowTypeMismatch();
  }
}

Variant ReadVariant(ValueRef v) {
  v = FollowSource(v);
  // The result is zero-initialised, and the caller owns it and must clear it with VarClear.
  Variant out{};
  switch (v.type->code) {
    case BT::tcVariant: VarCopy(out, Load<Variant>(v.data)); break;
    case BT::tcU8:
      // A U8 named BOOLEAN becomes a boolean variant, and other U8s become byte variants.
      if (IsBooleanType(v.type)) {
        VarFromBool(out, v.data[0] != 0);
      } else {
        VarFromInt(out, v.data[0], varByte);
      }
      break;
    case BT::tcS8: VarFromInt(out, OrdinalBits(v), varShortInt); break;
    case BT::tcU16: VarFromInt(out, OrdinalBits(v), varWord); break;
    case BT::tcS16: VarFromInt(out, OrdinalBits(v), varSmallint); break;
    case BT::tcU32: VarFromInt(out, OrdinalBits(v), varLongWord); break;
    case BT::tcS32: VarFromInt(out, OrdinalBits(v), varInteger); break;
    case BT::tcS64: VarFromInt(out, Load<std::int64_t>(v.data), varInt64); break;
    case BT::tcSingle: VarFromReal(out, Load<float>(v.data), varSingle); break;
    case BT::tcDouble:
      // A Double exported as TDATETIME becomes a date variant, and other Doubles become double
      // variants.
      VarFromReal(out, Load<double>(v.data),
                  UpperName(v.type->exportName) == "TDATETIME" ? varDate : varDouble);
      break;
    case BT::tcExtended: VarFromReal(out, LoadExtended(v.data)); break;
    case BT::tcCurrency: VarFromCurrency(out, Load<std::int64_t>(v.data)); break;
    case BT::tcAnsiString: case BT::tcPChar: case BT::tcChar: VarFromAnsi(out, ReadAnsi(v)); break;
    case BT::tcWideString: case BT::tcUnicodeString: case BT::tcWideChar:
      VarFromWide(out, ReadWide(v));
      break;
    case BT::tcDynArray:
      // Only dynamic arrays whose element type is Variant convert.
      if (v.type->element == nullptr || v.type->element->code != BT::tcVariant) Refuse();
      VarFromVariantArray(out, Load<ArrRep*>(v.data));
      break;
    default: Refuse();
  }
  return out;
}

void WriteReal(ValueRef dest, long double value) {
  // Only float destinations are accepted; the value is narrowed to the destination's precision.
  switch (dest.type->code) {
    case BT::tcSingle: Store(dest.data, static_cast<float>(value)); break;
    case BT::tcDouble: Store(dest.data, static_cast<double>(value)); break;
    case BT::tcExtended: StoreExtended(dest.data, value); break;
    default: Refuse();
  }
}

// ---------------------------------------------------------------------------------------
// Assignment

namespace {
void AssignVariantTo(ValueRef dest, const Variant& value) {
  // The destination's variant is loaded, copied into through VarCopy, and stored back, so the cell
  // ends up holding the result.
  Variant current = Load<Variant>(dest.data);
  VarCopy(current, value);
  Store(dest.data, current);
}
}  // namespace

void AssignValue(TPSExec* exec, ValueRef dest, ValueRef src) {
  // Assigning a value to itself, with the same address and type, does nothing.
  if (dest.data == src.data && dest.type == src.type) return;
  const BT code = dest.type->code;
  switch (code) {
    case BT::tcU8: case BT::tcS8: case BT::tcU16: case BT::tcS16: case BT::tcChar:
    case BT::tcWideChar:
      // Narrow ordinals read the source as unsigned 32-bit and keep its low bytes: an S32 of -1
      // assigned to a U8 gives 255.
      StoreOrdinal(dest, ReadUInt(src));
      return;
    case BT::tcU32: case BT::tcS32: {
      src = FollowSource(src);
      if (IsOrdinalCode(src.type->code)) {
        Store(dest.data, static_cast<std::uint32_t>(OrdinalBits(src)));
      } else if (src.type->code == BT::tcS64) {
        Store(dest.data, static_cast<std::uint32_t>(Load<std::int64_t>(src.data)));
      } else if (src.type->code == BT::tcVariant) {
        // Unlike ReadUInt, a variant here goes straight through VarToInt64, without the
        // single-character string rule.
        Store(dest.data, static_cast<std::uint32_t>(VarToInt64(Load<Variant>(src.data))));
      } else {
        Refuse();
      }
      return;
    }
    case BT::tcSingle: case BT::tcDouble: case BT::tcExtended:
      WriteReal(dest, ReadReal(src));
      return;
    case BT::tcS64:
      Store(dest.data, ReadInt64(src));
      return;
    case BT::tcCurrency:
      Store(dest.data, ReadCurrency(src));
      return;
    case BT::tcAnsiString: {
      auto* rep = Load<AnsiRep*>(dest.data);
      src = FollowSource(src);
      // Ansi sources share the string: the new reference is added before the old one is released,
      // so a cell that already shares it keeps it alive.
      if (IsAnsiCode(src.type->code)) {
        auto* s = Load<AnsiRep*>(src.data);
        // The empty-PChar text is turned into null, so an AnsiString holds null when empty.
        if (s == EmptyPCharText()) s = nullptr;
        StrAddRef(s);
        StrRelease(rep);
        rep = s;
      } else {
        StrAssign(rep, std::string_view(ReadAnsi(src)));
      }
      Store(dest.data, rep);
      return;
    }
    case BT::tcPChar: {
      auto* rep = Load<AnsiRep*>(dest.data);
      // PChar targets always copy the text; an empty result is replaced by the empty-PChar text,
      // so a PChar never holds null.
      StrAssign(rep, std::string_view(ReadAnsi(src)));
      if (!rep) rep = EmptyPCharText();
      Store(dest.data, rep);
      return;
    }
    case BT::tcWideString: case BT::tcUnicodeString: {
      auto* rep = Load<WideRep*>(dest.data);
      src = FollowSource(src);
      // Wide sources share the string by reference count, with the add made before the release.
      if (IsWideCode(src.type->code)) {
        auto* s = Load<WideRep*>(src.data);
        StrAddRef(s);
        StrRelease(rep);
        rep = s;
      } else {
        StrAssign(rep, std::u16string_view(ReadWide(src)));
      }
      Store(dest.data, rep);
      return;
    }
    case BT::tcRecord:
      src = FollowSource(src);
      if (!SameRecordType(dest.type, src.type)) Refuse();
      CopyValue(dest.type, dest.data, src.data);
      return;
    case BT::tcStaticArray:
      src = FollowSource(src);
      if (!SameStaticArrayType(dest.type, src.type)) Refuse();
      CopyValue(dest.type, dest.data, src.data);
      return;
    case BT::tcSet:
      src = FollowSource(src);
      if (!SameSetType(dest.type, src.type)) Refuse();
      // Equal bit counts mean equal memSize, so dest.type->memSize covers both sets.
      std::memmove(dest.data, src.data, dest.type->memSize);
      return;
    case BT::tcDynArray: {
      src = FollowSource(src);
      TPSTypeRec* element = dest.type->element;
      // Dynamic arrays with the same element type copy through CopyValue.
      if (src.type->code == BT::tcDynArray && src.type->element == element) {
        CopyValue(dest.type, dest.data, src.data);
        return;
      }
      if (src.type->code == BT::tcStaticArray && src.type->element == element) {
        // A static array with the same element type becomes a fresh dynamic array filled element
        // by element; the old array is released only after the copy.
        ArrRep* fresh = ArrAlloc(element, src.type->count);
        for (std::uint32_t i = 0; i < src.type->count; ++i) {
          const std::size_t at = std::size_t{i} * element->memSize;
          CopyValue(element, fresh->data() + at, src.data + at);
        }
        auto* old = Load<ArrRep*>(dest.data);
        ArrRelease(old);
        Store(dest.data, fresh);
        return;
      }
      if (src.type->code == BT::tcVariant) {
        const Variant v = Load<Variant>(src.data);
        if (v.vt != varArray) Refuse();
        const std::uint32_t count = v.arr ? v.arr->length : 0;
        // Each variant element is converted through this function; if any conversion throws, the
        // fresh array is released and the destination keeps its old value.
        ArrRep* fresh = ArrAlloc(element, count);
        try {
          for (std::uint32_t i = 0; i < count; ++i) {
            AssignValue(exec, ValueRef{fresh->data() + std::size_t{i} * element->memSize, element},
                        ValueRef{v.arr->data() + std::size_t{i} * sizeof(Variant),
                                 v.arr->element});
          }
        } catch (...) {
          ArrRelease(fresh);
          throw;
        }
        auto* old = Load<ArrRep*>(dest.data);
        ArrRelease(old);
        Store(dest.data, fresh);
        return;
      }
      Refuse();
    }
    case BT::tcVariant: {
      src = FollowSource(src);
      if (src.type->code == BT::tcVariant) {
        AssignVariantTo(dest, Load<Variant>(src.data));
        return;
      }
      // A source whose type is exported as IDispatch is wrapped as a dispatch variant holding its
      // interface pointer.
      if (UpperName(src.type->exportName) == "IDISPATCH") {
        Variant v{};
        v.vt = varDispatch;
        v.obj = Load<TPSInterface*>(src.data);
        AssignVariantTo(dest, v);  // the copy counts the reference
        return;
      }
      // Other sources become a temporary variant that is copied into the destination and then
      // cleared.
      Variant v = ReadVariant(src);
      AssignVariantTo(dest, v);
      VarClear(v);
      return;
    }
    case BT::tcProcPtr: {
      src = FollowSource(src);
      auto value = Load<ProcPtrValue>(dest.data);
      if (src.type->code == BT::tcU32) {
        // A U32 source sets only procIndex and keeps the rest of the existing value.
        value.procIndex = Load<std::uint32_t>(src.data);
      } else if (src.type->code == BT::tcProcPtr) {
        value = Load<ProcPtrValue>(src.data);
      } else {
        ThrowTypeMismatch();
      }
      Store(dest.data, value);
      return;
    }
    case BT::tcClass: {
      src = FollowSource(src);
      if (src.type->code == BT::tcClass) {
        Store(dest.data, Load<void*>(src.data));
      } else if (src.type->code == BT::tcU32 || src.type->code == BT::tcS32) {
        // A 32-bit integer is widened to a pointer-sized value.
        Store(dest.data, reinterpret_cast<void*>(static_cast<std::uintptr_t>(Load<std::uint32_t>(src.data))));
      } else {
        Refuse();
      }
      return;
    }
    case BT::tcInterface: {
      src = FollowSource(src);
      if (src.type->code == BT::tcInterface) {
        CopyValue(dest.type, dest.data, src.data);
        return;
      }
      TPSInterface* intf = nullptr;
      // Variants holding an unknown or dispatch interface give it with an added reference, and
      // empty or null variants give nil. A variant assigned to a target named IDispatch is
      // refused.
      if (src.type->code == BT::tcVariant && UpperName(dest.type->exportName) != "IDISPATCH") {
        const Variant v = Load<Variant>(src.data);
        if (v.vt == varUnknown || v.vt == varDispatch) {
          intf = v.obj;
          IntfAddRef(intf);
        } else if (v.vt != varEmpty && v.vt != varNull) {
          Refuse();
        }
      } else if (src.type->code == BT::tcClass && Load<void*>(src.data)) {
        // Objects answer interface queries through the class import layer.
        if (!exec || !exec->QueryInterface(Load<void*>(src.data), dest.type, intf)) {
          ThrowCode(erInterfaceNotSupported);
        }
      } else {
        Refuse();
      }
      // The old interface is released only after the new one has been obtained.
      auto* old = Load<TPSInterface*>(dest.data);
      IntfRelease(old);
      Store(dest.data, intf);
      return;
    }
    default:
      Refuse();
  }
}

// ---------------------------------------------------------------------------------------
// Operators

namespace {

std::uint64_t IntegerOp(std::uint8_t op, std::uint64_t l, std::uint64_t r, bool isSigned,
                        unsigned bits) {
  // The work is done on 64-bit words; the caller's StoreOrdinal truncates the result to the type's
  // width.
  const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1);
  auto sext = [&](std::uint64_t x) -> std::int64_t {
    if (bits == 64) return static_cast<std::int64_t>(x);
    x &= mask;
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    // Sign-extends the low bits: with bits 8, 0xF0 becomes -16.
    return static_cast<std::int64_t>((x ^ sign) - sign);
  };
  switch (op) {
    case CalcAdd: return l + r;
    case CalcSub: return l - r;
    case CalcMul: return l * r;
    case CalcDiv: case CalcMod: {
      // Only the operand's low bits are tested, so a divisor that is zero in the type's width
      // throws.
      if ((r & mask) == 0) throw EDivByZero();
      if (isSigned) {
        const std::int64_t a = sext(l), b = sext(r);
        // Division by -1 is negated in unsigned arithmetic, and the remainder is 0, which avoids
        // the undefined minimum / -1. For bits 8, -128 div -1 gives 128, stored back as -128.
        if (b == -1) return op == CalcDiv ? 0 - static_cast<std::uint64_t>(a) : 0;
        return static_cast<std::uint64_t>(op == CalcDiv ? a / b : a % b);
      }
      return op == CalcDiv ? (l & mask) / (r & mask) : (l & mask) % (r & mask);
    }
    // Widths up to 32 shift a 32-bit pattern by the count mod 32; 64-bit values shift by the count
    // mod 64.
    case CalcShl: return bits == 64 ? l << (r & 63) : (l & 0xFFFFFFFFu) << (r & 31);
    case CalcShr:
      if (bits == 64) return l >> (r & 63);
      // A signed right shift sign-extends to 32 bits and then shifts logically: an S8 of -16 shr 1
      // gives 0x7FFFFFF8, stored as 0xF8, which is -8.
      return (isSigned ? static_cast<std::uint32_t>(sext(l)) : (l & mask)) >> (r & 31);
    case CalcAnd: return l & r;
    case CalcOr: return l | r;
    case CalcXor: return l ^ r;
    default: Refuse();
  }
}

}  // namespace

void CalcValue(TPSExec& exec, std::uint8_t op, ValueRef dest, ValueRef src) {
  const BT code = dest.type->code;
  // As only checks: the source must be a U32 index of a class type and the object an instance of
  // it; the destination is left unchanged.
  if (op == CalcAs) {
    if (code != BT::tcClass) Refuse();
    src = FollowSource(src);
    if (src.type->code != BT::tcU32) Refuse();
    const std::uint32_t typeIndex = Load<std::uint32_t>(src.data);
    if (typeIndex >= exec.TypeCount() || exec.TypeAt(typeIndex)->code != BT::tcClass) Refuse();
    if (!exec.InstanceOfScriptClass(Load<void*>(dest.data), exec.TypeAt(typeIndex))) Refuse();
    return;
  }
  switch (code) {
    case BT::tcU8: case BT::tcS8: case BT::tcU16: case BT::tcS16: case BT::tcU32: case BT::tcS32: {
      const std::uint64_t l = static_cast<std::uint64_t>(OrdinalBits(dest));
      // The right operand is read as signed or unsigned to match the destination, and the width is
      // the destination's memSize in bits.
      const std::uint64_t r = static_cast<std::uint64_t>(static_cast<std::int64_t>(
          IsSigned(code) ? static_cast<std::int64_t>(ReadInt(src)) : std::int64_t{ReadUInt(src)}));
      StoreOrdinal(dest, IntegerOp(op, l, r, IsSigned(code), dest.type->memSize * 8));
      return;
    }
    case BT::tcChar: case BT::tcWideChar: {
      // Char kinds allow only add and subtract, and wrap to their width.
      if (op != CalcAdd && op != CalcSub) Refuse();
      const std::uint64_t l = static_cast<std::uint64_t>(OrdinalBits(dest));
      const std::uint64_t r = ReadUInt(src);
      StoreOrdinal(dest, op == CalcAdd ? l + r : l - r);
      return;
    }
    case BT::tcS64: {
      const auto l = Load<std::uint64_t>(dest.data);
      const auto r = static_cast<std::uint64_t>(ReadInt64(src));
      Store(dest.data, IntegerOp(op, l, r, true, 64));
      return;
    }
    case BT::tcSingle: case BT::tcDouble: case BT::tcExtended: {
      const long double l = ReadReal(dest), r = ReadReal(src);
      long double result;
      switch (op) {
        case CalcAdd: result = l + r; break;
        case CalcSub: result = l - r; break;
        case CalcMul: result = l * r; break;
        case CalcDiv:
          // Only an exact zero divisor throws; other results are checked after rounding.
          if (r == 0) throw EDivByZero();
          result = l / r;
          break;
        default: Refuse();
      }
      // Overflow shows only once the result is rounded to the destination's precision.
      long double rounded = result;
      if (code == BT::tcDouble) rounded = static_cast<double>(result);
      if (code == BT::tcSingle) rounded = static_cast<float>(result);
      WriteReal(dest, CheckedReal(rounded, l, r));
      return;
    }
    case BT::tcCurrency: {
      const std::int64_t l = Load<std::int64_t>(dest.data), r = ReadCurrency(src);
      std::int64_t result;
      switch (op) {
        // Add and subtract wrap through unsigned arithmetic instead of overflowing.
        case CalcAdd: result = static_cast<std::int64_t>(static_cast<std::uint64_t>(l) + static_cast<std::uint64_t>(r)); break;
        case CalcSub: result = static_cast<std::int64_t>(static_cast<std::uint64_t>(l) - static_cast<std::uint64_t>(r)); break;
        case CalcMul:
          // Both operands are scaled by 10000, so the product is divided by 1e8 and rescaled: 2.5
          // (25000) times 3 (30000) gives 7.5, stored as 75000.
          result = RealToCurrency(static_cast<long double>(l) * static_cast<long double>(r) / 1e8L);
          break;
        case CalcDiv:
          if (r == 0) throw EDivByZero();
          // The quotient of two scaled values is the real quotient: 1 (10000) divided by 4 (40000)
          // gives 0.25, stored as 2500.
          result = RealToCurrency(static_cast<long double>(l) / static_cast<long double>(r));
          break;
        default: Refuse();
      }
      Store(dest.data, result);
      return;
    }
    case BT::tcVariant: {
      Variant right = ReadVariant(src);
      Variant left = Load<Variant>(dest.data);
      try {
        VarCalc(op, left, right);
      } catch (...) {
        // Whatever VarCalc left in left is stored back before rethrowing, and the temporary right
        // is cleared on both paths.
        Store(dest.data, left);
        VarClear(right);
        throw;
      }
      Store(dest.data, left);
      VarClear(right);
      return;
    }
    case BT::tcAnsiString: case BT::tcPChar: {
      if (op != CalcAdd) Refuse();
      auto* rep = Load<AnsiRep*>(dest.data);
      // The empty-PChar text is treated as null while appending and restored for a PChar that is
      // still empty.
      if (rep == EmptyPCharText()) rep = nullptr;
      ValueRef s = FollowSource(src);
      if (IsAnsiCode(s.type->code)) {
        StrAppend(rep, StrView(Load<AnsiRep*>(s.data)));
      } else if (s.type->code == BT::tcChar) {
        // A Char operand is appended as its single byte.
        StrAppend(rep, std::string_view(reinterpret_cast<const char*>(s.data), 1));
      } else {
        StrAppend(rep, std::string_view(ReadAnsi(s)));
      }
      if (!rep && code == BT::tcPChar) rep = EmptyPCharText();
      Store(dest.data, rep);
      return;
    }
    case BT::tcWideString: case BT::tcUnicodeString: {
      if (op != CalcAdd) Refuse();
      auto* rep = Load<WideRep*>(dest.data);
      ValueRef s = FollowSource(src);
      if (IsWideCode(s.type->code)) {
        StrAppend(rep, StrView(Load<WideRep*>(s.data)));
      } else {
        StrAppend(rep, std::u16string_view(ReadWide(s)));
      }
      Store(dest.data, rep);
      return;
    }
    case BT::tcSet: {
      src = FollowSource(src);
      if (!SameSetType(dest.type, src.type)) Refuse();
      for (std::uint32_t i = 0; i < dest.type->memSize; ++i) {
        switch (op) {
          // Set plus is union, minus is difference, and times is intersection, applied byte by
          // byte.
          case CalcAdd: dest.data[i] |= src.data[i]; break;
          case CalcSub: dest.data[i] &= static_cast<std::uint8_t>(~src.data[i]); break;
          case CalcMul: dest.data[i] &= src.data[i]; break;
          default: Refuse();
        }
      }
      return;
    }
    default:
      Refuse();
  }
}

// ---------------------------------------------------------------------------------------
// Comparisons

namespace {

bool CompareSets(std::uint8_t op, ValueRef a, ValueRef b) {
  if (!SameSetType(a.type, b.type)) Refuse();
  const std::uint32_t n = a.type->memSize;
  switch (op) {
    case CmpEqual: return std::memcmp(a.data, b.data, n) == 0;
    case CmpNotEqual: return std::memcmp(a.data, b.data, n) != 0;
    // A superset holds when every bit of b is also in a: for a = {1,2} and b = {1}, a & b equals
    // b, so the result is true.
    case CmpGreaterEqual:  // superset
      for (std::uint32_t i = 0; i < n; ++i) {
        if ((a.data[i] & b.data[i]) != b.data[i]) return false;
      }
      return true;
    case CmpLessEqual:  // subset
      for (std::uint32_t i = 0; i < n; ++i) {
        if ((a.data[i] & b.data[i]) != a.data[i]) return false;
      }
      return true;
    default: Refuse();
  }
}

bool CompareOrdered(TPSExec& exec, std::uint8_t op, ValueRef a, ValueRef b) {
  const BT code = a.type->code;
  switch (code) {
    case BT::tcU8: case BT::tcS8: case BT::tcU16: case BT::tcS16: case BT::tcU32: case BT::tcS32: {
      ValueRef fb = FollowSource(b);
      // A U8 compared with an ansi string is compared as a one-character string.
      if (code == BT::tcU8 && IsAnsiCode(fb.type->code)) {
        const char c = static_cast<char>(a.data[0]);
        return Ordered(op, CompareText(std::string_view(&c, 1), StrView(Load<AnsiRep*>(fb.data))));
      }
      const std::int64_t l = OrdinalBits(a);
      // The right side is read signed or unsigned to match the left kind and compared as 64-bit,
      // so a U32 of 4294967295 stays above 0.
      const std::int64_t r = IsSigned(code) ? std::int64_t{ReadInt(fb)} : std::int64_t{ReadUInt(fb)};
      return Ordered(op, Three(l, r));
    }
    case BT::tcSingle: case BT::tcDouble: case BT::tcExtended:
      return Ordered(op, Three(ReadReal(a), ReadReal(b)));
    case BT::tcAnsiString: case BT::tcPChar: case BT::tcChar: {
      ValueRef fb = FollowSource(b);
      if (IsAnsiCode(code) && IsAnsiCode(fb.type->code)) {
        return Ordered(op, CompareText(StrView(Load<AnsiRep*>(a.data)), StrView(Load<AnsiRep*>(fb.data))));
      }
      const std::string l = ReadAnsi(a), r = ReadAnsi(fb);
      return Ordered(op, CompareText(std::string_view(l), std::string_view(r)));
    }
    case BT::tcWideString: case BT::tcUnicodeString: case BT::tcWideChar: {
      const std::u16string l = ReadWide(a), r = ReadWide(b);
      return Ordered(op, CompareText(std::u16string_view(l), std::u16string_view(r)));
    }
    case BT::tcS64:
      return Ordered(op, Three(Load<std::int64_t>(a.data), ReadInt64(b)));
    case BT::tcCurrency:
      return Ordered(op, Three(Load<std::int64_t>(a.data), ReadCurrency(b)));
    case BT::tcVariant: {
      Variant right{};
      try {
        right = ReadVariant(b);
      } catch (const EHostError&) {
        // A host error while converting the right side is reported as a type mismatch.
        Refuse();
      }
      int c;
      try {
        c = VarCompare(Load<Variant>(a.data), right);
      } catch (...) {
        VarClear(right);
        throw;
      }
      VarClear(right);
      // A result of 2 means the variants cannot be ordered: only <> is then true.
      if (c == 2) return op == CmpNotEqual;
      return Ordered(op, c);
    }
    case BT::tcSet:
      return CompareSets(op, a, FollowSource(b));
    default:
      break;
  }
  // The kinds below support only = and <>.
  if (op != CmpEqual && op != CmpNotEqual) Refuse();
  b = FollowSource(b);
  bool equal;
  switch (code) {
    case BT::tcRecord:
      if (!SameRecordType(a.type, b.type)) Refuse();
      // Records compare as raw bytes over memSize.
      equal = std::memcmp(a.data, b.data, a.type->memSize) == 0;
      break;
    case BT::tcProcPtr: {
      if (b.type->code != BT::tcProcPtr) Refuse();
      const auto x = Load<ProcPtrValue>(a.data), y = Load<ProcPtrValue>(b.data);
      // Proc pointers are equal when their indexes match; for index 0, their code must also match.
      equal = x.procIndex == y.procIndex && (x.procIndex != 0 || x.code == y.code);
      break;
    }
    case BT::tcClass: case BT::tcInterface:
      if (b.type->code != code) Refuse();
      equal = Load<void*>(a.data) == Load<void*>(b.data);
      break;
    default:
      Refuse();
  }
  (void)exec;
  return op == CmpEqual ? equal : !equal;
}

}  // namespace

void CompareValue(TPSExec& exec, std::uint8_t op, ValueRef dest, ValueRef a, ValueRef b) {
  const BT destCode = dest.type->code;
  // The result goes into an integer or variant destination only.
  if (!IsIntegerCode(destCode) && destCode != BT::tcVariant) Refuse();
  bool result;
  a = FollowSource(a);
  if (op == CmpIn) {
    b = FollowSource(b);
    if (b.type->code == BT::tcSet) {
      const std::uint32_t element = ReadUInt(a);
      // An element at or past the set's bit count is out of range. Element 10 is bit 2 of byte 1.
      if (element >= b.type->bits) ThrowCode(erOutofRecordRange);
      result = (b.data[element / 8] >> (element % 8)) & 1;
    } else if (b.type->code == BT::tcDynArray && b.type->element->code == BT::tcVariant) {
      result = false;
      ArrRep* arr = Load<ArrRep*>(b.data);
      Variant needle = ReadVariant(a);
      try {
        // A linear search of a variant array that stops at the first element comparing equal; a
        // null array gives false.
        for (std::uint32_t i = 0; arr && i < arr->length && !result; ++i) {
          result = VarCompare(Load<Variant>(arr->data() + std::size_t{i} * sizeof(Variant)), needle) == 0;
        }
      } catch (...) {
        VarClear(needle);
        throw;
      }
      VarClear(needle);
    } else {
      Refuse();
    }
  } else if (op == CmpIs) {
    b = FollowSource(b);
    // Is needs a class on the left and a U32 type index of a class type on the right.
    if (a.type->code != BT::tcClass || b.type->code != BT::tcU32) Refuse();
    const std::uint32_t typeIndex = Load<std::uint32_t>(b.data);
    if (typeIndex >= exec.TypeCount() || exec.TypeAt(typeIndex)->code != BT::tcClass) Refuse();
    result = exec.InstanceOfScriptClass(Load<void*>(a.data), exec.TypeAt(typeIndex));
  } else {
    result = CompareOrdered(exec, op, a, b);
  }
  if (destCode == BT::tcVariant) {
    Variant v{};
    VarFromBool(v, result);
    AssignVariantTo(dest, v);
  } else {
    // Integer destinations get 0 or 1, and variant destinations get a boolean.
    StoreOrdinal(dest, result ? 1 : 0);
  }
}

// ---------------------------------------------------------------------------------------
// Unary operators

bool BoolNotValue(ValueRef v) {
  const BT code = v.type->code;
  // Zero becomes 1 and anything else becomes 0. A false return means the kind has no such
  // operator.
  if (IsOrdinalCode(code)) {
    StoreOrdinal(v, OrdinalBits(v) == 0 ? 1 : 0);
    return true;
  }
  if (code == BT::tcS64) {
    Store(v.data, std::int64_t{Load<std::int64_t>(v.data) == 0 ? 1 : 0});
    return true;
  }
  if (code == BT::tcVariant) {
    Variant zero{};
    VarFromInt(zero, 0);
    // A variant is compared with integer 0, and the boolean result replaces its value.
    const int c = VarCompare(Load<Variant>(v.data), zero);
    Variant result{};
    VarFromBool(result, c == 0);
    AssignVariantTo(v, result);
    return true;
  }
  return false;
}

bool NegValue(ValueRef v) {
  const BT code = v.type->code;
  if (IsIntegerCode(code)) {
    // Negates in unsigned arithmetic, so the result wraps to the type's width.
    StoreOrdinal(v, 0 - static_cast<std::uint64_t>(OrdinalBits(v)));
    return true;
  }
  switch (code) {
    case BT::tcSingle: case BT::tcDouble: case BT::tcExtended:
      WriteReal(v, -ReadReal(v));
      return true;
    case BT::tcS64: case BT::tcCurrency:
      // S64 and Currency negate their raw 64-bit value the same way.
      Store(v.data, 0 - Load<std::uint64_t>(v.data));
      return true;
    case BT::tcVariant: {
      Variant value = Load<Variant>(v.data);
      Variant minusOne{};
      VarFromInt(minusOne, -1);
      try {
        // A null variant stays null, and others are multiplied by -1.
        if (value.vt == varNull) return true;
        VarCalc(CalcMul, value, minusOne);
      } catch (...) {
        Store(v.data, value);
        throw;
      }
      Store(v.data, value);
      return true;
    }
    default:
      return false;
  }
}

bool IntNotValue(ValueRef v) {
  const BT code = v.type->code;
  if (IsOrdinalCode(code)) {
    // A bitwise complement truncated to the width: U8 5 gives 250.
    StoreOrdinal(v, ~static_cast<std::uint64_t>(OrdinalBits(v)));
    return true;
  }
  if (code == BT::tcS64) {
    Store(v.data, ~Load<std::uint64_t>(v.data));
    return true;
  }
  if (code == BT::tcVariant) {
    Variant value = Load<Variant>(v.data);
    if (value.vt == varNull) return true;
    Variant result{};
    // Boolean variants get a logical not, and others a 64-bit complement: 5 gives -6, typed Int64
    // only when the source was Int64.
    if (value.vt == varBoolean) {
      VarFromBool(result, !value.b);
    } else {
      VarFromInt(result, ~VarToInt64(value), value.vt == varInt64 ? varInt64 : varInteger);
    }
    AssignVariantTo(v, result);
    return true;
  }
  return false;
}

bool IncDecValue(ValueRef v, int delta) {
  const BT code = v.type->code;
  if (IsIntegerCode(code)) {
    // The delta is sign-extended, and the sum wraps to the width: U8 255 + 1 gives 0.
    StoreOrdinal(v, static_cast<std::uint64_t>(OrdinalBits(v)) + static_cast<std::uint64_t>(static_cast<std::int64_t>(delta)));
    return true;
  }
  if (code == BT::tcS64) {
    Store(v.data, Load<std::uint64_t>(v.data) + static_cast<std::uint64_t>(static_cast<std::int64_t>(delta)));
    return true;
  }
  return false;
}

}  // namespace velmora::engine
