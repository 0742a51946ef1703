// Variant conversions, arithmetic and comparison (the platform's variant rules), and the
// texts of numbers.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/common/opcodes.h"
#include "engine/executor/valueops.h"

namespace velmora::engine {

namespace {

// Raises a conversion failure that names both kinds; for example, asking Null for an Int64 gives
// "Could not convert variant of type (Null) into type (Int64)".
[[noreturn]] void CannotConvert(std::uint16_t from, std::string_view to) {
  throw EHostError("Could not convert variant of type (" + VarTypeName(from) + ") into type (" +
                   std::string(to) + ")");
}

// Empty and Boolean count as integer kinds, so arithmetic and comparison treat them as 0, and as
// -1 or 0.
bool IsIntegerVar(std::uint16_t vt) {
  switch (vt) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varQWord: case varBoolean: case varEmpty:
      return true;
    default:
      return false;
  }
}

bool IsStringVar(std::uint16_t vt) { return vt == varString || vt == varUString || vt == varOleStr; }

// Strips every byte up to 32 from both ends, which covers space, tab, CR, LF and the other control
// characters.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Days since 1899-12-30 to a civil date (proleptic Gregorian).
void DaysToDate(std::int64_t days, int& y, int& m, int& d) {
  const std::int64_t z = days - 25569 + 719468;  // 25569: 1970-01-01
  // Division is floored for negative z, so days before the epoch land in the previous 400-year
  // era.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March (mp 0 is March), so mp 10 and 11 become January and February of
  // the following year.
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Whole days give the date and the fraction gives the time, rounded to the millisecond. A value
// with no time part prints only the date, while a fraction of 0.5 appends 12:00:00. Flooring keeps
// the fraction non-negative even for negative values.
std::string DateToText(double value) {
  const double day = std::floor(value);
  int y, m, d;
  DaysToDate(static_cast<std::int64_t>(day), y, m, d);
  char buf[64];
  const long long ms = std::llround((value - day) * 86400000.0);
  if (ms == 0) {
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d", y, m, d);
  } else {
    const long long s = ms / 1000;
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02lld:%02lld:%02lld", y, m, d, s / 3600,
                  (s / 60) % 60, s % 60);
  }
  return buf;
}

}  // namespace

// Names used in conversion messages; unlisted tags, including varError, come back as Unknown.
std::string VarTypeName(std::uint16_t vt) {
  switch (vt) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varDispatch: return "Dispatch";
    case varBoolean: return "Boolean";
    case varUnknown: return "Unknown";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varQWord: return "QWord";
    case varString: return "String";
    case varUString: return "UnicodeString";
    case varArray: return "Array of Variant";
    default: return "Unknown";
  }
}

// ---------------------------------------------------------------------------------------
// Texts of numbers

std::string FloatToText(long double value) {
  // NaN, the infinities and zero are spelled out first, since the digit extraction below expects a
  // finite nonzero value.
  if (std::isnan(value)) return "Nan";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  if (value == 0) return "0";
  // 15 significant digits: d.dddddddddddddde[+-]x
  char buf[64];
  // Formats the magnitude with 15 significant digits in exponent form, then drops the point and
  // trailing zeros. For example, 123.45 becomes 1.23450000000000e+02, giving digits 12345 and
  // exponent 2.
  std::snprintf(buf, sizeof(buf), "%.14Le", std::fabs(value));
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  const int exponent = *p ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (value < 0) out.push_back('-');
  // Exponents of 15 and above, or below -5, stay in exponent form with a capital E and no plus
  // sign or padding: 1e20 gives 1E20 and 1.5e-7 gives 1.5E-7.
  if (exponent >= 15 || exponent < -5) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    out.append(std::to_string(exponent));
    return out;
  }
  // Small values get leading zeros after the point, so exponent -3 with digits 1 gives 0.001.
  if (exponent < 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits);
    return out;
  }
  // Otherwise exponent+1 digits go before the point, so 123.45 prints as 123.45. For 1200 (digits
  // 12, exponent 3) the digits are padded to 1200 with no point.
  const auto intDigits = static_cast<std::size_t>(exponent + 1);
  if (digits.size() <= intDigits) {
    out.append(digits);
    out.append(intDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, intDigits);
    out.push_back('.');
    out.append(digits, intDigits, std::string::npos);
  }
  return out;
}

// The value is scaled by 10000: 12500 gives 1.25, -5 gives -0.0005 and 30000 gives 3.
std::string CurrencyToText(std::int64_t scaled) {
  const bool negative = scaled < 0;
  // Negating in unsigned arithmetic keeps the most negative value representable.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  std::string out;
  if (negative) out.push_back('-');
  out.append(std::to_string(magnitude / 10000));
  std::uint64_t fraction = magnitude % 10000;
  if (fraction) {
    char f[8];
    std::snprintf(f, sizeof(f), ".%04u", static_cast<unsigned>(fraction));
    // Trailing zeros of the four fraction digits are dropped; since the fraction is nonzero, at
    // least one digit remains.
    std::string_view text(f);
    while (text.back() == '0') text.remove_suffix(1);
    out.append(text);
  }
  return out;
}

// Accepts an optional sign, then either decimal digits or hex digits after $ or 0x. Any other
// character, an empty digit run or an out-of-range decimal returns false and leaves out unchanged.
bool TextToInt64(std::string_view text, std::int64_t& out) {
  text = Trim(text);
  if (text.empty()) return false;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t value = 0;
  // The limit is 2^63 for a negative number and 2^63-1 otherwise, so -9223372036854775808 parses
  // but 9223372036854775808 does not.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    // Tests whether value*base+digit would exceed the limit without overflowing. Only hex may
    // continue past the limit, up to the full 64 bits, so $FFFFFFFFFFFFFFFF gives -1.
    if (value > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      if (base == 16 && value <= (~std::uint64_t{0} - static_cast<std::uint64_t>(digit)) / 16) {
        value = value * 16 + static_cast<std::uint64_t>(digit);  // hex may fill all 64 bits
        continue;
      }
      return false;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  // Negation wraps in unsigned form before the conversion, so a magnitude of 2^63 becomes the most
  // negative value.
  out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
  return true;
}

// Only digits, the point, exponent letters and signs pass this filter, so spellings such as inf or
// nan, and hex text, are refused before strtold sees them.
bool TextToReal(std::string_view text, long double& out) {
  text = Trim(text);
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
      return false;
    }
  }
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  out = std::strtold(copy.c_str(), &end);
  // The whole trimmed text must be consumed for the parse to succeed.
  if (end != copy.c_str() + copy.size()) return false;
  // Overflow to infinity fails, but an underflow that strtold also flags with ERANGE is still
  // accepted.
  return !(errno == ERANGE && std::isinf(out));
}

// ---------------------------------------------------------------------------------------
// Conversions

void VarFromInt(Variant& v, std::int64_t value, VarType type) {
  VarClear(v);
  v.vt = type;
  v.i = value;
}
void VarFromReal(Variant& v, long double value, VarType type) {
  VarClear(v);
  v.vt = type;
  // Single values are rounded through float, so the stored double carries only single precision.
  v.d = type == varSingle ? static_cast<double>(static_cast<float>(value)) : static_cast<double>(value);
}
void VarFromCurrency(Variant& v, std::int64_t scaled) {
  VarClear(v);
  v.vt = varCurrency;
  v.i = scaled;
}
void VarFromBool(Variant& v, bool value) {
  VarClear(v);
  v.vt = varBoolean;
  // Clearing the full union first leaves the bytes beyond the bool zero.
  v.i = 0;
  v.b = value;
}
void VarFromAnsi(Variant& v, std::string_view text) {
  VarClear(v);
  v.vt = varString;
  v.s = StrFrom(text);
}
void VarFromWide(Variant& v, std::u16string_view text) {
  VarClear(v);
  v.vt = varUString;
  v.w = StrFrom(text);
}

std::int64_t VarToInt64(const Variant& v) {
  switch (v.vt) {
    case varEmpty: return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varQWord:
      return v.i;
    // True converts to -1.
    case varBoolean: return v.b ? -1 : 0;
    case varSingle: case varDouble: case varDate: {
      // Rounds under the current rounding mode (ties to even by default, so 2.5 gives 2), and
      // rejects NaN and values outside the Int64 range.
      const double r = std::nearbyint(v.d);
      if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) CannotConvert(v.vt, "Int64");
      return static_cast<std::int64_t>(r);
    }
    // Currency is unscaled and rounded the same way, so 25000 (2.5) gives 2.
    case varCurrency: return static_cast<std::int64_t>(std::nearbyint(static_cast<long double>(v.i) / 10000.0L));
    case varString: case varUString: case varOleStr: {
      // Text is first read as an integer. Failing that, it is read as a real below 9.2e18 in
      // magnitude and rounded, so 3.7 gives 4.
      const std::string text = VarToAnsi(v);
      std::int64_t out;
      if (TextToInt64(text, out)) return out;
      long double real;
      if (TextToReal(text, real) && std::fabs(real) < 9.2e18L) {
        return static_cast<std::int64_t>(std::nearbyint(real));
      }
      CannotConvert(v.vt, "Int64");
    }
    default:
      CannotConvert(v.vt, "Int64");
  }
}

long double VarToReal(const Variant& v) {
  switch (v.vt) {
    case varSingle: case varDouble: case varDate: return v.d;
    case varCurrency: return static_cast<long double>(v.i) / 10000.0L;
    case varString: case varUString: case varOleStr: {
      long double out;
      if (TextToReal(VarToAnsi(v), out)) return out;
      CannotConvert(v.vt, "Double");
    }
    default:
      // Integer kinds go through VarToInt64, so Empty gives 0 and True gives -1.
      if (IsIntegerVar(v.vt)) return static_cast<long double>(VarToInt64(v));
      CannotConvert(v.vt, "Double");
  }
}

std::int64_t VarToCurrency(const Variant& v) {
  if (v.vt == varCurrency) return v.i;
  // All other kinds are taken as their real value times 10000, rounded: 1.23456 gives 12346.
  const long double scaled = std::nearbyint(VarToReal(v) * 10000.0L);
  if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L)) {
    CannotConvert(v.vt, "Currency");
  }
  return static_cast<std::int64_t>(scaled);
}

bool VarToBool(const Variant& v) {
  if (v.vt == varBoolean) return v.b;
  if (IsStringVar(v.vt)) {
    const std::string text = VarToAnsi(v);
    std::string upper;
    // Only ASCII letters are upper-cased, so true, True and TRUE all match. Any other text must
    // parse as a number, and a nonzero value gives true.
    for (char c : text) upper.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
    long double real;
    if (TextToReal(text, real)) return real != 0;
    CannotConvert(v.vt, "Boolean");
  }
  if (v.vt == varSingle || v.vt == varDouble || v.vt == varDate) return v.d != 0;
  if (v.vt == varCurrency) return v.i != 0;
  if (IsIntegerVar(v.vt)) return VarToInt64(v) != 0;
  CannotConvert(v.vt, "Boolean");
}

std::string VarToAnsi(const Variant& v) {
  switch (v.vt) {
    case varEmpty: return {};
    case varString: return std::string(StrView(v.s));
    // UTF-16 strings are converted to UTF-8.
    case varUString: case varOleStr: return Utf16ToUtf8(StrView(v.w));
    case varBoolean: return v.b ? "True" : "False";
    case varSingle: case varDouble: return FloatToText(v.d);
    case varDate: return DateToText(v.d);
    case varCurrency: return CurrencyToText(v.i);
    // QWord prints from the unsigned view of the union, so values above the Int64 range stay
    // positive.
    case varQWord: return std::to_string(v.u);
    default:
      // Other integer kinds print their signed value; Null, Dispatch, Unknown, Error and arrays
      // cannot become text.
      if (IsIntegerVar(v.vt)) return std::to_string(v.i);
      CannotConvert(v.vt, "String");
  }
}

// Wide strings are taken as they are; everything else goes through the UTF-8 text produced by
// VarToAnsi.
std::u16string VarToWide(const Variant& v) {
  if (v.vt == varUString || v.vt == varOleStr) return std::u16string(StrView(v.w));
  return Utf8ToUtf16(VarToAnsi(v));
}

// Strings never count as numeric, even when their text is a number.
bool VarIsNumeric(const Variant& v) {
  return IsIntegerVar(v.vt) || v.vt == varSingle || v.vt == varDouble || v.vt == varDate ||
         v.vt == varCurrency;
}

// ---------------------------------------------------------------------------------------
// Arithmetic

void VarCalc(std::uint8_t op, Variant& dest, const Variant& src) {
  // A Null operand makes the result Null for every op numbered up to CalcXor; higher ops throw.
  if (dest.vt == varNull || src.vt == varNull) {
    if (op > CalcXor) throw EHostError("Invalid variant operation");
    VarClear(dest);
    dest.vt = varNull;
    return;
  }
  const bool lString = IsStringVar(dest.vt), rString = IsStringVar(src.vt);
  // Addition concatenates only when both sides are strings, or one is a string and the other is
  // Empty. A string plus a number falls through to arithmetic.
  if (op == CalcAdd && (lString || rString) &&
      ((lString && (rString || src.vt == varEmpty)) || (rString && dest.vt == varEmpty))) {
    // Any UTF-16 side makes the result a UnicodeString; two 8-bit sides keep the result 8-bit.
    if (dest.vt == varUString || dest.vt == varOleStr || src.vt == varUString || src.vt == varOleStr) {
      std::u16string text = VarToWide(dest) + VarToWide(src);
      VarFromWide(dest, text);
    } else {
      std::string text = VarToAnsi(dest) + VarToAnsi(src);
      VarFromAnsi(dest, text);
    }
    return;
  }
  // Two booleans combined with And, Or or Xor give a boolean; other ops use their integer values,
  // -1 and 0.
  if (dest.vt == varBoolean && src.vt == varBoolean && (op == CalcAnd || op == CalcOr || op == CalcXor)) {
    const bool a = dest.b, b = src.b;
    VarFromBool(dest, op == CalcAnd ? (a && b) : op == CalcOr ? (a || b) : (a != b));
    return;
  }
  // A string ranks as an integer only if its whole text parses as one, and otherwise as a float.
  // The wider kind of the two operands decides which path below the operation takes.
  auto numericKind = [](const Variant& v) -> int {
    // 0 integer, 1 currency, 2 float
    if (v.vt == varCurrency) return 1;
    if (v.vt == varSingle || v.vt == varDouble || v.vt == varDate) return 2;
    if (IsStringVar(v.vt)) {
      std::int64_t i;
      return TextToInt64(VarToAnsi(v), i) ? 0 : 2;
    }
    return 0;
  };
  const int kind = std::max(numericKind(dest), numericKind(src));
  // Mod, the shifts and the bit operations always work on Int64, even when an operand is a float,
  // which is rounded first.
  const bool integerOnly = op == CalcMod || op == CalcShl || op == CalcShr || op == CalcAnd ||
                           op == CalcOr || op == CalcXor;
  if (kind == 0 || integerOnly) {
    const std::int64_t a = VarToInt64(dest), b = VarToInt64(src);
    const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
    std::int64_t r;
    switch (op) {
      // Add, subtract and multiply wrap in unsigned arithmetic instead of overflowing.
      case CalcAdd: r = static_cast<std::int64_t>(ua + ub); break;
      case CalcSub: r = static_cast<std::int64_t>(ua - ub); break;
      case CalcMul: r = static_cast<std::int64_t>(ua * ub); break;
      case CalcDiv: case CalcMod:
        if (b == 0) throw EDivByZero();
        // A divisor of -1 is handled separately, so the most negative value divided by -1 wraps
        // instead of trapping; its remainder is 0.
        if (b == -1) r = op == CalcDiv ? static_cast<std::int64_t>(0 - ua) : 0;
        else r = op == CalcDiv ? a / b : a % b;
        break;
      // Shift counts use only their low six bits, so shifting by 65 shifts by 1.
      case CalcShl: r = static_cast<std::int64_t>(ua << (ub & 63)); break;
      case CalcShr: r = static_cast<std::int64_t>(ua >> (ub & 63)); break;
      case CalcAnd: r = a & b; break;
      case CalcOr: r = a | b; break;
      case CalcXor: r = a ^ b; break;
      default: throw EHostError("Invalid variant operation");
    }
    // The result stays Integer only when it fits in 32 bits and neither operand was Int64, so
    // 2000000000 + 2000000000 becomes Int64.
    const bool wide = dest.vt == varInt64 || src.vt == varInt64 || r < INT32_MIN || r > INT32_MAX;
    VarFromInt(dest, r, wide ? varInt64 : varInteger);
    return;
  }
  // Currency arithmetic works on the scaled integers; currency division goes to the real path
  // below.
  if (kind == 1 && op != CalcDiv) {
    const long double a = static_cast<long double>(VarToCurrency(dest));
    const long double b = static_cast<long double>(VarToCurrency(src));
    long double r;
    switch (op) {
      case CalcAdd: r = a + b; break;
      case CalcSub: r = a - b; break;
      // Both factors carry the 10000 scale, so one scale is divided out: 1.5 * 2 is 15000 * 20000
      // / 10000 = 30000, which is 3.
      case CalcMul: r = a * b / 10000.0L; break;
      default: throw EHostError("Invalid variant operation");
    }
    VarFromCurrency(dest, static_cast<std::int64_t>(std::nearbyint(r)));
    return;
  }
  const long double a = VarToReal(dest), b = VarToReal(src);
  long double r;
  switch (op) {
    case CalcAdd: r = a + b; break;
    case CalcSub: r = a - b; break;
    case CalcMul: r = a * b; break;
    case CalcDiv:
      if (b == 0) throw EDivByZero();
      r = a / b;
      break;
    default: throw EHostError("Invalid variant operation");
  }
  // Overflow is checked at double width, so a result beyond the double range fails even if long
  // double can hold it.
  if (std::isinf(static_cast<double>(r))) throw EMathError("Floating point overflow");
  // A Date combined with a non-Date operand stays a Date, so date + 1 is the next day. Otherwise,
  // including Date minus Date, the result is Double.
  VarFromReal(dest, r, dest.vt == varDate && src.vt != varDate ? varDate : varDouble);
}

int VarCompare(const Variant& a, const Variant& b) {
  // With exactly one Null the result is 2, meaning no order; two Nulls compare equal.
  if (a.vt == varNull || b.vt == varNull) {
    if (a.vt == b.vt) return 0;
    return 2;
  }
  const bool aString = IsStringVar(a.vt), bString = IsStringVar(b.vt);
  // Text comparison applies when at least one side is a string and the other side is a string or
  // Empty.
  if ((aString || a.vt == varEmpty) && (bString || b.vt == varEmpty) && (aString || bString)) {
    // Two 8-bit strings, or one against Empty, compare bytewise without conversion. In every other
    // text case both sides become UTF-16 and compare by code unit.
    if (a.vt == varString && (b.vt == varString || b.vt == varEmpty)) {
      const int c = StrView(a.s).compare(b.vt == varEmpty ? std::string_view{} : StrView(b.s));
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const std::u16string x = VarToWide(a), y = VarToWide(b);
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  if (a.vt == varArray || b.vt == varArray) throw EHostError("Invalid variant operation");
  // A string counts as an integer only if its text parses as one. So '10' against 9 compares as
  // integers, while '1.5' sends both sides through real comparison.
  const bool aInt = IsIntegerVar(a.vt) || (aString && [&] { std::int64_t i; return TextToInt64(VarToAnsi(a), i); }());
  const bool bInt = IsIntegerVar(b.vt) || (bString && [&] { std::int64_t i; return TextToInt64(VarToAnsi(b), i); }());
  if (aInt && bInt) {
    const std::int64_t x = VarToInt64(a), y = VarToInt64(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const long double x = VarToReal(a), y = VarToReal(b);
  // If either value is NaN, neither test holds and the result is 0.
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace velmora::engine
