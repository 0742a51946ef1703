// Constant folding: operations whose operands are all constants are computed at compile
// time with the executor's arithmetic (operands converted to the result type first,
// results wrapped to its width, reals rounded to its precision).
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/compiler/codegen.h"

namespace velmora::engine::compiler {

namespace {

using E = ErrorCode;

// An integer at the width of an executor type.
std::int64_t Wrap(std::int64_t value, BaseType code) {
  // Casting to the narrower type and back keeps only that width's bits, sign-extended for signed
  // codes: 300 at tcU8 gives 44, and 200 at tcS8 gives -56. tcS64 and every non-integer code pass
  // through unchanged.
  switch (code) {
    case BaseType::tcU8: return static_cast<std::uint8_t>(value);
    case BaseType::tcS8: return static_cast<std::int8_t>(value);
    case BaseType::tcU16: return static_cast<std::uint16_t>(value);
    case BaseType::tcS16: return static_cast<std::int16_t>(value);
    case BaseType::tcU32: return static_cast<std::uint32_t>(value);
    case BaseType::tcS32: return static_cast<std::int32_t>(value);
    default: return value;
  }
}

// tcS64 counts as an integer here even though Wrap leaves it unchanged, so 64-bit results reach
// the integer folding paths.
bool IsIntegerCode(BaseType code) {
  switch (code) {
    case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcU16: case BaseType::tcS16:
    case BaseType::tcU32: case BaseType::tcS32: case BaseType::tcS64:
      return true;
    default:
      return false;
  }
}

// Casting through float or double drops the extra long double precision, so the folded value
// equals what the executor would store at that width. Extended and other codes keep full
// precision.
long double RoundTo(long double value, BaseType code) {
  if (code == BaseType::tcSingle) return static_cast<float>(value);
  if (code == BaseType::tcDouble) return static_cast<double>(value);
  return value;
}

// An ordinal constant's value: integers and enumerations as stored, characters by code.
bool OrdinalOf(const ConstValue& value, std::int64_t& out) {
  // Strings of length one count as characters so that character constants can take part in ordinal
  // folding; longer strings, reals and sets are rejected.
  if (const auto* integer = std::get_if<std::int64_t>(&value.Value)) {
    out = *integer;
    return true;
  }
  if (const auto* text = std::get_if<std::string>(&value.Value); text != nullptr && text->size() == 1) {
    // The unsigned char cast keeps byte codes 128 to 255 positive instead of making them negative.
    out = static_cast<unsigned char>((*text)[0]);
    return true;
  }
  if (const auto* wide = std::get_if<std::u16string>(&value.Value); wide != nullptr && wide->size() == 1) {
    // A single UTF-16 code unit gives an ordinal from 0 to 65535.
    out = (*wide)[0];
    return true;
  }
  return false;
}

// Character-typed constants are rejected even when they hold an integer, so characters never take
// part in real arithmetic or real comparison.
bool RealOf(const ConstValue& value, long double& out) {
  const TPSType* type = value.BaseTypeOf();
  if (type == nullptr) return false;
  if (type->BaseTypeCode == Code(BaseType::tcChar) || type->BaseTypeCode == Code(BaseType::tcWideChar)) return false;
  if (const auto* real = std::get_if<long double>(&value.Value)) {
    out = *real;
    return true;
  }
  if (const auto* integer = std::get_if<std::int64_t>(&value.Value)) {
    // Currency constants are stored scaled by 10000, so the integer 12345 reads as 1.2345.
    out = type->BaseTypeCode == Code(BaseType::tcCurrency) ? static_cast<long double>(*integer) / 10000.0L
                                                          : static_cast<long double>(*integer);
    return true;
  }
  return false;
}

// Bit n of byte n/8 marks element n as present. A null result means the constant is not a set.
const std::vector<std::uint8_t>* SetOf(const ConstValue& value) {
  return std::get_if<std::vector<std::uint8_t>>(&value.Value);
}

template <typename Text>
bool CompareTexts(std::uint8_t op, const Text& a, const Text& b) {
  // Byte-wise (code-unit) ordering, as the executor compares strings.
  const int order = a.compare(b);
  // The default branch covers not-equal and any other operator code.
  switch (op) {
    case kOpGreaterEqual: return order >= 0;
    case kOpLessEqual: return order <= 0;
    case kOpGreater: return order > 0;
    case kOpLess: return order < 0;
    case kOpEqual: return order == 0;
    default: return order != 0;
  }
}

template <typename Number>
bool CompareNumbers(std::uint8_t op, Number a, Number b) {
  // As in CompareTexts, the default branch answers not-equal for any operator not listed.
  switch (op) {
    case kOpGreaterEqual: return a >= b;
    case kOpLessEqual: return a <= b;
    case kOpGreater: return a > b;
    case kOpLess: return a < b;
    case kOpEqual: return a == b;
    default: return a != b;
  }
}

}  // namespace

CompileStatus CodeGenerator::FoldBinary(std::uint8_t op, const TPSValue& left, const TPSValue& right, TPSType* type,
                                        ConstValue& out, bool& folded) {
  // Every return path after this reports Ok. Callers must check folded to learn whether out holds
  // a value; only division by zero and a non-finite real report an error.
  folded = false;
  out.Type = type;
  const BaseType result = ExecutorCode(type);
  const ConstValue& l = left.data;
  const ConstValue& r = right.data;
  // Variants, as and is are never folded and are left to run time.
  if (IsVariantType(left.type) || IsVariantType(right.type) || op == kOpAs || op == kOpIs) return CompileStatus::Ok();

  if (op == kOpIn) {
    std::int64_t element = 0;
    const auto* set = SetOf(r);
    if (set == nullptr || !OrdinalOf(l, element)) return CompileStatus::Ok();
    // Element 10 tests bit 2 of byte 1. A negative element, or one past the end of the byte
    // vector, is not a member.
    const bool member = element >= 0 && static_cast<std::size_t>(element / 8) < set->size() &&
                        ((*set)[static_cast<std::size_t>(element / 8)] >> (element % 8) & 1) != 0;
    out.Value = std::int64_t{member ? 1 : 0};
    folded = true;
    return CompileStatus::Ok();
  }
  if (IsComparisonOp(op)) {
    bool truth = false;
    std::int64_t a = 0;
    std::int64_t b = 0;
    long double x = 0;
    long double y = 0;
    if (l.IsText() && r.IsText()) {
      // If either side is wide, both sides are widened, so a narrow string compares with a wide
      // one by UTF-16 code units.
      if (std::holds_alternative<std::u16string>(l.Value) || std::holds_alternative<std::u16string>(r.Value)) {
        truth = CompareTexts(op, l.GetWideString(), r.GetWideString());
      } else {
        truth = CompareTexts(op, std::get<std::string>(l.Value), std::get<std::string>(r.Value));
      }
    } else if (SetOf(l) != nullptr && SetOf(r) != nullptr) {
      // The copies are padded with zero bytes so that sets of different stored lengths compare by
      // content alone.
      std::vector<std::uint8_t> sa = *SetOf(l);
      std::vector<std::uint8_t> sb = *SetOf(r);
      const std::size_t size = std::max(sa.size(), sb.size());
      sa.resize(size, 0);
      sb.resize(size, 0);
      bool subset = true;    // a <= b
      bool superset = true;  // a >= b
      for (std::size_t i = 0; i < size; ++i) {
        // a is a subset of b when no bit of a is missing from b, checked byte by byte.
        subset = subset && (sa[i] & ~sb[i]) == 0;
        superset = superset && (sb[i] & ~sa[i]) == 0;
      }
      switch (op) {
        case kOpEqual: truth = sa == sb; break;
        case kOpNotEqual: truth = sa != sb; break;
        case kOpLessEqual: truth = subset; break;
        case kOpGreaterEqual: truth = superset; break;
        // Strict < and > on sets are not folded.
        default: return CompileStatus::Ok();
      }
    } else if (std::holds_alternative<std::int64_t>(l.Value) && std::holds_alternative<std::int64_t>(r.Value) &&
               !IsRealType(left.type) && !IsRealType(right.type)) {
      a = std::get<std::int64_t>(l.Value);
      b = std::get<std::int64_t>(r.Value);
      // The executor reads the right operand with the reader of the left one's type.
      const BaseType left_code = ExecutorCode(left.type);
      // For example, with a tcU8 left side of 5 and a right side of 260, b wraps to 4, so 5 > 4
      // folds to true.
      if (IsIntegerCode(left_code)) b = Wrap(b, left_code);
      truth = CompareNumbers(op, a, b);
    } else if (RealOf(l, x) && RealOf(r, y)) {
      truth = CompareNumbers(op, x, y);
    } else {
      return CompileStatus::Ok();
    }
    out.Value = std::int64_t{truth ? 1 : 0};
    folded = true;
    return CompileStatus::Ok();
  }

  // Sets.
  if (result == BaseType::tcSet) {
    const auto* sa = SetOf(l);
    const auto* sb = SetOf(r);
    if (sa == nullptr || sb == nullptr) return CompileStatus::Ok();
    // The result keeps the left set's length, and right bytes missing from that range count as
    // zero.
    std::vector<std::uint8_t> bytes = *sa;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::uint8_t other = i < sb->size() ? (*sb)[i] : 0;
      switch (op) {
        case kOpAdd: bytes[i] |= other; break;
        case kOpSub: bytes[i] &= static_cast<std::uint8_t>(~other); break;
        case kOpMul: bytes[i] &= other; break;
        default: return CompileStatus::Ok();
      }
    }
    out.Value = std::move(bytes);
    folded = true;
    return CompileStatus::Ok();
  }

  // Texts.
  if (result == BaseType::tcAnsiString || result == BaseType::tcUnicodeString || result == BaseType::tcWideString) {
    // Concatenation is the only text operation that is folded.
    if (op != kOpAdd || !l.IsText() || !r.IsText()) return CompileStatus::Ok();
    if (result == BaseType::tcAnsiString) {
      out.Value = std::get<std::string>(l.Value) + std::get<std::string>(r.Value);
    } else {
      out.Value = l.GetWideString() + r.GetWideString();
    }
    folded = true;
    return CompileStatus::Ok();
  }

  // Integers, enumerations (succ, pred) and Booleans.
  if (IsIntegerCode(result) || FollowAlias(type)->BaseTypeCode == tcEnum) {
    std::int64_t a = 0;
    std::int64_t b = 0;
    if (!OrdinalOf(l, a) || !OrdinalOf(r, b)) return CompileStatus::Ok();
    // The right operand is read as the result type, as OpCalc reads its source.
    a = Wrap(a, result);
    // Both operands are narrowed before the operation and the result is narrowed again. At tcU8,
    // 250 + 10 computes 260, which wraps to 4.
    b = Wrap(b, result);
    const bool is64 = result == BaseType::tcS64;
    // The arithmetic runs on unsigned patterns so that overflow wraps in a defined way and mirrors
    // two's-complement hardware.
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    std::uint64_t value = 0;
    switch (op) {
      case kOpAdd: value = ua + ub; break;
      case kOpSub: value = ua - ub; break;
      case kOpMul: value = ua * ub; break;
      case kOpDivide:
      case kOpIntDiv:
      case kOpMod: {
        // A constant zero divisor is reported as a compile error rather than left to run time.
        // kOpDivide on integers divides like div.
        if (b == 0) return Fail(E::ErrDivideByZero);
        if (b == -1) {
          // The one quotient that overflows wraps, and its remainder is 0.
          value = op == kOpMod ? 0 : 0 - ua;
        } else if (result == BaseType::tcU32 || result == BaseType::tcU16 || result == BaseType::tcU8) {
          // Operands already wrapped to an unsigned width are non-negative, so unsigned division
          // gives the expected result.
          value = op == kOpMod ? ua % ub : ua / ub;
        } else {
          // Signed C++ division truncates toward zero: -7 div 2 gives -3, and -7 mod 2 gives -1.
          value = static_cast<std::uint64_t>(op == kOpMod ? a % b : a / b);
        }
        break;
      }
      case kOpShl:
      case kOpShr: {
        // The shift count is reduced modulo the width, so shl 33 at 32 bits shifts by 1.
        const unsigned count = static_cast<unsigned>(b) % (is64 ? 64u : 32u);
        // Shifts work on the unsigned pattern of the operand's width.
        const std::uint64_t pattern = is64 ? ua : static_cast<std::uint32_t>(ua);
        // For example, -1 at tcS32 shr 28 shifts 0xFFFFFFFF to 15 rather than keeping -1.
        value = op == kOpShl ? pattern << count : pattern >> count;
        break;
      }
      case kOpAnd: value = ua & ub; break;
      case kOpOr: value = ua | ub; break;
      case kOpXor: value = ua ^ ub; break;
      default: return CompileStatus::Ok();
    }
    out.Value = Wrap(static_cast<std::int64_t>(value), result);
    folded = true;
    return CompileStatus::Ok();
  }

  // Reals (currency is left to run time: its rounding rules are the executor's).
  if (result == BaseType::tcSingle || result == BaseType::tcDouble || result == BaseType::tcExtended) {
    long double a = 0;
    long double b = 0;
    if (!RealOf(l, a) || !RealOf(r, b)) return CompileStatus::Ok();
    // The operands are rounded to the result precision first, as the executor converts them before
    // computing.
    a = RoundTo(a, result);
    b = RoundTo(b, result);
    long double value = 0;
    switch (op) {
      case kOpAdd: value = a + b; break;
      case kOpSub: value = a - b; break;
      case kOpMul: value = a * b; break;
      case kOpDivide:
      case kOpIntDiv:
        // Integer division on reals performs ordinary real division here.
        if (b == 0) return Fail(E::ErrDivideByZero);
        value = a / b;
        break;
      default: return CompileStatus::Ok();
    }
    value = RoundTo(value, result);
    // Overflow at the result precision ends in an error: 1e30 * 1e30 as single becomes infinite.
    if (!std::isfinite(value)) return Fail(E::ErrMathError);
    out.Value = value;
    folded = true;
    return CompileStatus::Ok();
  }
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::FoldUnary(std::uint8_t op, const TPSValue& operand, TPSType* type, ConstValue& out,
                                       bool& folded) {
  folded = false;
  out.Type = type;
  const BaseType result = ExecutorCode(type);
  const ConstValue& v = operand.data;
  TPSType* target = FollowAlias(type);
  if (IsVariantType(operand.type) || target == nullptr) return CompileStatus::Ok();
  switch (op) {
    case kOpNot: {
      const auto* integer = std::get_if<std::int64_t>(&v.Value);
      if (integer == nullptr) return CompileStatus::Ok();
      // Boolean not flips between 0 and 1. On other types it is a bitwise complement wrapped to
      // the result, so not 5 at tcU8 gives 250.
      out.Value = IsBooleanType(boolean_types_, operand.type) ? std::int64_t{*integer == 0 ? 1 : 0}
                                                             : Wrap(~*integer, result);
      folded = true;
      return CompileStatus::Ok();
    }
    case kOpNegate:
      if (const auto* integer = std::get_if<std::int64_t>(&v.Value); integer != nullptr && IsIntegerCode(result)) {
        // Negating through unsigned arithmetic avoids signed overflow: -(-128) at tcS8 wraps back
        // to -128.
        out.Value = Wrap(static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(*integer)), result);
        folded = true;
      } else if (const auto* real = std::get_if<long double>(&v.Value)) {
        // Real negation keeps the operand's precision without rounding it to the result type.
        out.Value = -*real;
        folded = true;
      }
      return CompileStatus::Ok();
    default:
      break;
  }
  // Conversions.
  std::int64_t ordinal = 0;
  long double real = 0;
  // Real operands never yield an ordinal, so real-to-integer conversions are not folded.
  const bool has_ordinal = !IsRealType(operand.type) && OrdinalOf(v, ordinal);
  if (IsIntegerCode(result) || target->BaseTypeCode == tcEnum) {
    if (!has_ordinal) return CompileStatus::Ok();
    out.Value = Wrap(ordinal, result);
  } else if (result == BaseType::tcChar) {
    if (!has_ordinal) return CompileStatus::Ok();
    // Only the low byte is kept, so 321 becomes the character with code 65.
    out.Value = std::string(1, static_cast<char>(ordinal & 0xFF));
  } else if (result == BaseType::tcWideChar) {
    if (!has_ordinal) return CompileStatus::Ok();
    out.Value = std::u16string(1, static_cast<char16_t>(ordinal & 0xFFFF));
  } else if (result == BaseType::tcSingle || result == BaseType::tcDouble || result == BaseType::tcExtended) {
    if (!RealOf(v, real)) return CompileStatus::Ok();
    // The value is rounded to the target precision, so a double constant converted to single loses
    // its extra digits.
    out.Value = RoundTo(real, result);
  } else if (result == BaseType::tcAnsiString || result == BaseType::tcPChar) {
    if (!v.IsText()) return CompileStatus::Ok();
    out.Value = v.GetString();
  } else if (result == BaseType::tcWideString || result == BaseType::tcUnicodeString) {
    if (!v.IsText()) return CompileStatus::Ok();
    out.Value = v.GetWideString();
  } else {
    // Types not handled here, such as currency and sets, are left for run-time conversion.
    return CompileStatus::Ok();
  }
  folded = true;
  return CompileStatus::Ok();
}

}  // namespace velmora::engine::compiler
