// Built-in routines. Parameters follow the host procedure protocol: for a function the
// result is the top cell (-1) and the first parameter below it (-2); for a procedure the
// first parameter is the top cell. By-reference parameters are pointer cells.
#include "engine/executor/builtins.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/common/runtime_errors.h"
#include "engine/executor/bridge.h"
#include "engine/executor/exec.h"
#include "engine/common/opcodes.h"
#include "engine/executor/valueops.h"

namespace velmora::engine {

namespace {

using BT = BaseType;

// Selectors of the routines that share one handler.
enum Selector : std::intptr_t {
  // Every DefProc registration stores one of these values in proc.data1, and IsBuiltin compares
  // against kStrGet. The values 9, 13 and 14 are not assigned, so a new selector needs a value of
  // its own and an entry in kShared.
  kIntToStr = 0, kStrToInt = 1, kStrToIntDef = 2, kPos = 3, kCopy = 4, kDelete = 5,
  kInsert = 6, kStrGet = 7, kStrSet = 8, kUpperCase = 10, kLowerCase = 11, kTrim = 12,
  kSin = 15, kCos = 16, kSqrt = 17, kRound = 18, kTrunc = 19, kInt = 20, kPi = 21,
  kAbs = 22, kStrToFloat = 23, kFloatToStr = 24, kPadL = 25, kPadR = 26, kPadZ = 27,
  kReplicate = 28, kAssigned = 29, kRaiseLastException = 30, kRaiseException = 31,
  kExceptionType = 32, kExceptionParam = 33, kExceptionProc = 34, kExceptionPos = 35,
  kExceptionToString = 36, kAnsiUpperCase = 37, kAnsiLowerCase = 38, kStrToInt64 = 39,
  kInt64ToStr = 40, kStrToInt64Def = 41, kSizeOf = 42, kWStrGet = 43, kWStrSet = 44,
};

// A parameter cell's value, pointer cells followed; nil type when there is none.
ValueRef Arg(TPSStack& stack, std::int64_t index) {
  // Negative indices count from the top of the stack, as the header comment describes. A missing
  // cell throws ErOutOfRange. The cell's own type is dereferenced at once, so a nil type can only
  // come from a pointer cell whose target type is nil.
  Cell* cell = stack.Item(index);
  if (!cell) ThrowCode(ErOutOfRange);
  ValueRef v{cell->data, cell->type};
  // Only one level of pointer is followed. A by-reference parameter yields the variable it points
  // to, with that variable's type.
  if (v.type->code == BT::tcPointer) {
    const auto p = Load<PointerValue>(v.data);
    v = {p.data, p.type};
  }
  return v;
}

// This chooses between the 16-bit and 8-bit paths of Pos, Copy, UpperCase, LowerCase and Trim. A
// WideChar argument counts as wide, so a single 16-bit character takes the 16-bit path.
bool IsWideArg(TPSStack& stack, std::int64_t index) {
  const ValueRef v = Arg(stack, index);
  return v.type && (IsWideCode(v.type->code) || v.type->code == BT::tcWideChar);
}

// Case mapping of 16-bit text: ASCII, Latin-1, Greek and Cyrillic letters.
char16_t WideUpper(char16_t c) {
  // For example, u'a' (0x61) becomes 0x41, 'A'. Code points that a range excludes fall through
  // every test and are returned unchanged.
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  // This case does not follow the fixed-offset pattern. WideLower maps 0x178 back to 0xFF, so the
  // pair round-trips.
  if (c == 0xFF) return 0x178;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  // This Cyrillic block is offset by 80 instead of 32, so 0x450 becomes 0x400. WideLower reverses
  // it with +80.
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  // In 0x100–0x17F an odd code maps to the code one below it, so 0x101 becomes 0x100. The listed
  // single codes and the sub-ranges 0x139–0x148 and 0x179–0x17E are left out here and in
  // WideLower, so they come back unchanged.
  if (c >= 0x100 && c <= 0x17F && (c & 1) && c != 0x131 && c != 0x138 && c != 0x149 &&
      !(c >= 0x139 && c <= 0x148) && !(c >= 0x179 && c <= 0x17E)) {
    return static_cast<char16_t>(c - 1);
  }
  return c;
}
char16_t WideLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  // This mirrors WideUpper: an even code gains one, so 0x100 becomes 0x101. It skips the same
  // sub-ranges.
  if (c >= 0x100 && c <= 0x17F && !(c & 1) && c != 0x130 && c != 0x138 &&
      !(c >= 0x139 && c <= 0x148) && !(c >= 0x179 && c <= 0x17E)) {
    return static_cast<char16_t>(c + 1);
  }
  return c;
}

std::u16string MapWide(std::u16string text, bool upper) {
  // Each code unit is mapped on its own, so the result has exactly as many units as the input.
  // Surrogate halves lie outside every mapped range and pass through unchanged.
  for (char16_t& c : text) c = upper ? WideUpper(c) : WideLower(c);
  return text;
}

// Only ASCII letters change. Bytes 128–255, such as parts of UTF-8 sequences, fail both range
// tests and pass through untouched.
std::string MapAscii(std::string text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

template <typename S>
S TrimText(const S& text) {
  // Any unit at or below 32 counts as blank, so control characters are stripped along with spaces.
  // Text made only of such units yields an empty result, and begin never passes end.
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<std::uint32_t>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<std::uint32_t>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

// Copy(text, from, count) with the platform's clipping.
template <typename S>
S CopyText(const S& text, std::int64_t from, std::int64_t count) {
  // Positions are 1-based. A start below 1 is clamped to 1 without shortening count, so
  // CopyText("hello", 0, 2) gives "he". For CopyText("hello", 4, 10), count becomes min(10, 5-4+1)
  // = 2, giving "lo". A start past the end gives empty text.
  if (from < 1) from = 1;
  const auto length = static_cast<std::int64_t>(text.size());
  if (from > length || count <= 0) return S();
  count = std::min(count, length - from + 1);
  return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
}

template <typename S>
std::int64_t PosText(const S& needle, const S& haystack) {
  // An empty needle returns 0, not 1. Otherwise the result is 1-based: finding "b" in "abc" gives
  // index 1, plus 1, so 2. Zero always means not found.
  if (needle.empty()) return 0;
  const std::size_t at = haystack.find(needle);
  return at == S::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

// Text that parses but lies outside the 32-bit range counts as a failure. StrToInt then yields -1
// and StrToIntDef yields its default.
bool ParseInt32(std::string_view text, std::int32_t& out) {
  std::int64_t value;
  if (!TextToInt64(text, value) || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

std::int64_t RoundedTo64(long double value, bool truncate) {
  // nearbyint follows the current floating-point rounding mode. Under the default
  // round-to-nearest-even mode, 2.5 gives 2 and 3.5 gives 4. Trunc discards the fraction, so -2.7
  // gives -2.
  const long double r = truncate ? std::trunc(value) : std::nearbyint(value);
  // The negated test also rejects NaN, because every comparison with NaN is false. The upper bound
  // is exclusive because 2^63 itself does not fit in int64.
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) {
    throw EMathError("Invalid floating point operation");
  }
  return static_cast<std::int64_t>(r);
}

// Text already at or beyond the requested length is returned unchanged, never truncated. For
// example, Pad("7", 3, '0', true) builds a two-character padding and returns "007".
std::string Pad(std::string text, std::int64_t length, char fill, bool left) {
  if (length <= static_cast<std::int64_t>(text.size())) return text;
  CheckAnsiLength(static_cast<std::size_t>(length));  // before building gigabytes of padding
  const std::string padding(static_cast<std::size_t>(length) - text.size(), fill);
  return left ? padding + text : text + padding;
}

// A character result: stored as its code into a character or integer result, as text
// into a string result.
void SetCharResult(TPSStack& stack, std::uint32_t code) {
  // The result cell's type decides the form. An ordinal result receives the number. Otherwise code
  // 0x41 becomes the ansi string "A", and code 0x3B1 becomes a one-unit wide string.
  const ValueRef result = Arg(stack, -1);
  if (result.type && (IsOrdinalCode(result.type->code))) {
    stack.SetUInt(-1, code);
  } else if (code < 256) {
    stack.SetAnsiString(-1, std::string(1, static_cast<char>(code)));
  } else {
    stack.SetWideString(-1, std::u16string(1, static_cast<char16_t>(code)));
  }
}

// All routines in kShared come through this switch, keyed by the selector registered in
// proc.data1. A false return is the handler's failure result. It is used for argument types a case
// cannot handle and for unknown selectors.
bool DefProc(TPSExec& exec, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  const auto selector = reinterpret_cast<std::intptr_t>(proc.data1);
  switch (selector) {
    case kIntToStr: case kInt64ToStr:
      // The parameter is read as 64-bit, so one case serves both the 32-bit and the 64-bit
      // routine.
      stack.SetAnsiString(-1, std::to_string(stack.GetInt64(-2)));
      return true;
    case kStrToInt: {
      std::int32_t value;
      // Failure yields -1 without raising, so a failed parse cannot be told apart from the text
      // "-1".
      stack.SetInt(-1, ParseInt32(stack.GetAnsiString(-2), value) ? value : -1);
      return true;
    }
    // StrToIntDef(text, default) is a function: text is at -2 and the default at -3.
    case kStrToIntDef: {
      std::int32_t value;
      stack.SetInt(-1, ParseInt32(stack.GetAnsiString(-2), value) ? value : stack.GetInt(-3));
      return true;
    }
    case kStrToInt64: {
      const std::string text = stack.GetAnsiString(-2);
      std::int64_t value;
      // Unlike StrToInt, the 64-bit conversion throws on bad text instead of returning a marker
      // value.
      if (!TextToInt64(text, value)) throw EHostError("'" + text + "' is not a valid integer value");
      stack.SetInt64(-1, value);
      return true;
    }
    case kStrToInt64Def: {
      std::int64_t value;
      stack.SetInt64(-1, TextToInt64(stack.GetAnsiString(-2), value) ? value : stack.GetInt64(-3));
      return true;
    }
    case kPos:
      // Pos(sub, s) reads sub at -2 and s at -3. Only the type of s picks the path, and on the
      // wide path sub is read as wide too.
      if (IsWideArg(stack, -3)) {
        stack.SetInt(-1, static_cast<std::int32_t>(PosText(stack.GetWideString(-2), stack.GetWideString(-3))));
      } else {
        stack.SetInt(-1, static_cast<std::int32_t>(PosText(stack.GetAnsiString(-2), stack.GetAnsiString(-3))));
      }
      return true;
    case kCopy:
      if (IsWideArg(stack, -2)) {
        stack.SetWideString(-1, CopyText(stack.GetWideString(-2), stack.GetInt(-3), stack.GetInt(-4)));
      } else {
        const ValueRef text = Arg(stack, -2);
        // This view path applies only when the argument is itself an ansi string. Other
        // 8-bit-compatible types are converted to a string copy first.
        if (text.type && IsAnsiCode(text.type->code)) {
          // Read the text in place: no copy of the whole string for a short slice.
          const std::string_view view = StrView(Load<AnsiRep*>(text.data));
          stack.SetAnsiString(-1, CopyText(view, stack.GetInt(-3), stack.GetInt(-4)));
        } else {
          stack.SetAnsiString(-1, CopyText(stack.GetAnsiString(-2), stack.GetInt(-3), stack.GetInt(-4)));
        }
      }
      return true;
    case kDelete: {
      // Delete is a procedure, so the var string is the top cell (-1), the start is at -2 and the
      // count at -3.
      const ValueRef target = Arg(stack, -1);
      if (!target.type) return false;
      const std::int64_t from = stack.GetInt(-2), count = stack.GetInt(-3);
      auto erase = [&](auto& text) {
        const auto length = static_cast<std::int64_t>(text.size());
        // A start out of range or a count that is not positive leaves the text as it is and skips
        // the write-back. A long count is clipped to the tail: "hello" from 2, count 10, erases 4
        // characters and leaves "h".
        if (from < 1 || from > length || count <= 0) return false;
        text.erase(static_cast<std::size_t>(from - 1),
                   static_cast<std::size_t>(std::min(count, length - from + 1)));
        return true;
      };
      if (IsAnsiCode(target.type->code)) {
        std::string text = stack.GetAnsiString(-1);
        if (erase(text)) stack.SetAnsiString(-1, text);
        return true;
      }
      if (IsWideCode(target.type->code)) {
        std::u16string text = stack.GetWideString(-1);
        if (erase(text)) stack.SetWideString(-1, text);
        return true;
      }
      return false;
    }
    case kInsert: {
      // Insert(source, var target, index) puts the source at -1, the target at -2 and the index at
      // -3. The index is clamped, so 0 inserts at the front and anything past length+1 appends.
      const ValueRef target = Arg(stack, -2);
      if (!target.type) return false;
      std::int64_t index = stack.GetInt(-3);
      auto insert = [&](auto text, const auto& source) {
        const auto length = static_cast<std::int64_t>(text.size());
        if (index < 1) index = 1;
        if (index > length + 1) index = length + 1;
        text.insert(static_cast<std::size_t>(index - 1), source);
        return text;
      };
      if (IsAnsiCode(target.type->code)) {
        stack.SetAnsiString(-2, insert(stack.GetAnsiString(-2), stack.GetAnsiString(-1)));
        return true;
      }
      if (IsWideCode(target.type->code)) {
        stack.SetWideString(-2, insert(stack.GetWideString(-2), stack.GetWideString(-1)));
        return true;
      }
      return false;
    }
    // StrGet is a function: the result is at -1, the text at -2 and the 1-based index at -3.
    case kStrGet: {
      const ValueRef text = Arg(stack, -2);
      if (!text.type) return false;
      const std::int64_t index = stack.GetInt(-3);
      if (IsAnsiCode(text.type->code)) {
        const AnsiRep* rep = Load<AnsiRep*>(text.data);
        // An ansi string is read in place from its rep. A nil rep has no characters, so any index
        // raises "Out of string range".
        if (index < 1 || !rep || index > rep->length) {
          exec.RaiseError(erCustomError, "Out of string range");
          // After raising, StrGet and WStrGet return false, while StrSet and WStrSet below return
          // true.
          return false;
        }
        SetCharResult(stack, static_cast<std::uint8_t>(rep->chars()[index - 1]));
        return true;
      }
      // Non-ansi text is converted to an 8-bit copy and indexed by byte.
      const std::string value = stack.GetAnsiString(-2);
      if (index < 1 || index > static_cast<std::int64_t>(value.size())) {
        exec.RaiseError(erCustomError, "Out of string range");
        return false;
      }
      SetCharResult(stack, static_cast<std::uint8_t>(value[static_cast<std::size_t>(index - 1)]));
      return true;
    }
    case kStrSet: {
      // StrSet(c, index, var text) puts the character at -1, the index at -2 and the variable at
      // -3. Only ansi string variables are accepted.
      const ValueRef text = Arg(stack, -3);
      if (!text.type || !IsAnsiCode(text.type->code)) return false;
      const std::int64_t index = stack.GetInt(-2);
      auto* rep = Load<AnsiRep*>(text.data);
      if (index < 1 || !rep || index > rep->length) {
        exec.RaiseError(erCustomError, "Out of string range");
        return true;
      }
      // Only the low 8 bits of the character code are kept.
      const auto c = static_cast<char>(stack.GetUInt(-1));
      // The rep is written through StrUnique and then stored back, so the variable holds the rep
      // that was actually written.
      StrUnique(rep)[index - 1] = c;
      Store(text.data, rep);
      return true;
    }
    case kWStrGet: {
      // The text is read as a 16-bit copy. SetCharResult then turns a code of 256 or more into a
      // wide-string result when the result is not ordinal.
      const std::u16string value = stack.GetWideString(-2);
      const std::int64_t index = stack.GetInt(-3);
      if (index < 1 || index > static_cast<std::int64_t>(value.size())) {
        exec.RaiseError(erCustomError, "Out of string range");
        return false;
      }
      SetCharResult(stack, value[static_cast<std::size_t>(index - 1)]);
      return true;
    }
    case kWStrSet: {
      const ValueRef text = Arg(stack, -3);
      if (!text.type || !IsWideCode(text.type->code)) return false;
      const std::int64_t index = stack.GetInt(-2);
      auto* rep = Load<WideRep*>(text.data);
      if (index < 1 || !rep || index > rep->length) {
        exec.RaiseError(erCustomError, "Out of string range");
        return true;
      }
      const std::u16string c = stack.GetWideString(-1);
      // The character arrives as a string and only its first unit is used. An empty string writes
      // a NUL unit.
      StrUnique(rep)[index - 1] = c.empty() ? u'\0' : c[0];
      Store(text.data, rep);
      return true;
    }
    case kUpperCase: case kLowerCase: {
      const bool upper = selector == kUpperCase;
      if (IsWideArg(stack, -2)) {
        stack.SetWideString(-1, MapWide(stack.GetWideString(-2), upper));
      } else {
        stack.SetAnsiString(-1, MapAscii(stack.GetAnsiString(-2), upper));
      }
      return true;
    }
    case kAnsiUpperCase: case kAnsiLowerCase: {
      const bool upper = selector == kAnsiUpperCase;
      // The ansi forms treat the 8-bit string as UTF-8. It is decoded to UTF-16, mapped with the
      // wide table and re-encoded, so "é" becomes "É" while plain UpperCase would leave it
      // unchanged.
      stack.SetAnsiString(-1, Utf16ToUtf8(MapWide(Utf8ToUtf16(stack.GetAnsiString(-2)), upper)));
      return true;
    }
    case kTrim:
      if (IsWideArg(stack, -2)) {
        stack.SetWideString(-1, TrimText(stack.GetWideString(-2)));
      } else {
        stack.SetAnsiString(-1, TrimText(stack.GetAnsiString(-2)));
      }
      return true;
    case kSin: stack.SetReal(-1, std::sin(stack.GetReal(-2))); return true;
    case kCos: stack.SetReal(-1, std::cos(stack.GetReal(-2))); return true;
    case kSqrt: {
      const long double x = stack.GetReal(-2);
      // A negative input throws instead of yielding NaN. A NaN input passes the test, because the
      // comparison is false.
      if (x < 0) throw EMathError("Invalid floating point operation");
      stack.SetReal(-1, std::sqrt(x));
      return true;
    }
    case kRound:
      // Rounding is checked against the 64-bit range and then narrowed to 32 bits by the cast with
      // no further range check.
      stack.SetInt(-1, static_cast<std::int32_t>(RoundedTo64(stack.GetReal(-2), false)));
      return true;
    case kTrunc:
      stack.SetInt(-1, static_cast<std::int32_t>(RoundedTo64(stack.GetReal(-2), true)));
      return true;
    // Int keeps a real result, so Int(-2.7) is -2.0, whereas Trunc returns an integer.
    case kInt: stack.SetReal(-1, std::trunc(stack.GetReal(-2))); return true;
    case kPi: stack.SetReal(-1, 3.1415926535897932385L); return true;
    case kAbs: stack.SetReal(-1, std::fabs(stack.GetReal(-2))); return true;
    case kStrToFloat: {
      long double value;
      // A parse failure throws. There is no default-value form of this routine.
      if (!TextToReal(stack.GetAnsiString(-2), value)) throw EHostError("Invalid float");
      stack.SetReal(-1, value);
      return true;
    }
    case kFloatToStr: {
      char buf[128];
      // This always uses fixed notation with 12 decimals, so 1.5 gives "1.500000000000". snprintf
      // cuts any longer output to the 128-byte buffer.
      std::snprintf(buf, sizeof(buf), "%.12Lf", stack.GetReal(-2));
      stack.SetAnsiString(-1, buf);
      return true;
    }
    case kPadL: case kPadR: case kPadZ:
      // Pad(text, length) pads on the left for PadL and PadZ and on the right for PadR. PadZ fills
      // with '0' and the others with spaces.
      stack.SetAnsiString(-1, Pad(stack.GetAnsiString(-2), stack.GetInt(-3),
                                  selector == kPadZ ? '0' : ' ', selector != kPadR));
      return true;
    case kReplicate: {
      // Replicate and StringOfChar take the character at -2 and the count at -3. A count of zero
      // or less gives empty text. A positive count is checked before the string is allocated.
      const std::int32_t count = stack.GetInt(-3);
      if (count > 0) CheckAnsiLength(static_cast<std::size_t>(count));
      const char c = static_cast<char>(stack.GetUInt(-2));
      stack.SetAnsiString(-1, count > 0 ? std::string(static_cast<std::size_t>(count), c) : std::string());
      return true;
    }
    case kAssigned: {
      // The test depends on the value's type. Ordinals and characters are assigned when non-zero,
      // reference types when their pointer is non-nil, and wide strings only when their text is
      // non-empty. Any other type fails.
      const ValueRef v = Arg(stack, -2);
      if (!v.type) return false;
      bool assigned;
      switch (v.type->code) {
        case BT::tcU8: case BT::tcS8: case BT::tcChar: assigned = v.data[0] != 0; break;
        case BT::tcU16: case BT::tcS16: case BT::tcWideChar: assigned = Load<std::uint16_t>(v.data) != 0; break;
        case BT::tcU32: case BT::tcS32: assigned = Load<std::uint32_t>(v.data) != 0; break;
        case BT::tcAnsiString: case BT::tcPChar: case BT::tcDynArray: case BT::tcClass:
        case BT::tcInterface:
          assigned = Load<void*>(v.data) != nullptr;
          break;
        case BT::tcWideString: case BT::tcUnicodeString: assigned = StrView(Load<WideRep*>(v.data)).size() != 0; break;
        default: return false;
      }
      stack.SetBool(-1, assigned);
      return true;
    }
    case kRaiseLastException: {
      auto& frames = exec.ExceptionFrames();
      // Only the innermost frame is considered, and only while its except block is running. It is
      // re-raised with its stored code, parameter and object. Otherwise the call does nothing and
      // still succeeds.
      if (!frames.empty() && frames.back().exceptAt == kExceptRunning) {
        const TPSExceptionHandler& f = frames.back();
        exec.RaiseError(f.errorCode, f.errorParam, f.errorObject);
      }
      return true;
    }
    case kRaiseException:
      // RaiseException(code, param) is a procedure: the code is at -1 and only its low 8 bits are
      // used, and the parameter is at -2.
      exec.RaiseError(static_cast<std::uint8_t>(stack.GetUInt(-1)), stack.GetAnsiString(-2));
      return true;
    case kExceptionType: case kExceptionParam: case kExceptionProc: case kExceptionPos: {
      auto& frames = exec.ExceptionFrames();
      // The innermost exception frame is preferred. With no frame, each query falls back to the
      // executor's last-error record.
      const TPSExceptionHandler* f = frames.empty() ? nullptr : &frames.back();
      switch (selector) {
        case kExceptionType: stack.SetUInt(-1, f ? f->errorCode : exec.LastError()); break;
        case kExceptionParam: stack.SetAnsiString(-1, f ? f->errorParam : exec.LastErrorParam()); break;
        case kExceptionProc:
          // A frame with no procedure reports 0xFFFFFFFF. Without a frame, the last error
          // procedure is narrowed to 32 bits.
          stack.SetUInt(-1, static_cast<std::uint32_t>(f ? (f->proc ? f->proc->index : 0xFFFFFFFFu)
                                                         : static_cast<std::uint32_t>(exec.LastErrorProc())));
          break;
        default:
          // Inside a handler: the position the handled error was raised at.
          stack.SetUInt(-1, f ? f->errorPosition : exec.LastErrorPosition());
          break;
      }
      return true;
    }
    case kExceptionToString:
      // ExceptionToString(code, param) reads the code at -2, using only its low 8 bits, and the
      // parameter at -3.
      stack.SetAnsiString(-1, TIFExceptionToString(static_cast<std::uint8_t>(stack.GetUInt(-2)),
                                                   stack.GetAnsiString(-3)));
      return true;
    case kSizeOf: {
      const ValueRef v = Arg(stack, -2);
      // This reports the size of the argument's type, or of the target's type for a by-reference
      // argument. A nil type gives 0.
      stack.SetInt(-1, v.type ? static_cast<std::int32_t>(v.type->valueSize) : 0);
      return true;
    }
    default:
      return false;
  }
}

bool LengthProc(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  // Strings are measured through StrView. A static array reports its declared count and a
  // character reports 1. A variant is converted to ansi text and that text's length is used. Any
  // other type throws ErTypeMismatch.
  const ValueRef v = Arg(stack, -2);
  if (!v.type) ThrowCode(ErTypeMismatch);
  std::int64_t length;
  switch (v.type->code) {
    case BT::tcAnsiString: case BT::tcPChar: length = StrView(Load<AnsiRep*>(v.data)).size(); break;
    case BT::tcWideString: case BT::tcUnicodeString: length = StrView(Load<WideRep*>(v.data)).size(); break;
    case BT::tcDynArray: {
      const ArrRep* arr = Load<ArrRep*>(v.data);
      length = arr ? arr->length : 0;
      break;
    }
    case BT::tcStaticArray: length = v.type->count; break;
    case BT::tcChar: length = 1; break;
    case BT::tcVariant: length = static_cast<std::int64_t>(VarToAnsi(Load<Variant>(v.data)).size()); break;
    default: ThrowCode(ErTypeMismatch);
  }
  // The 64-bit length is narrowed to the 32-bit result without a range check.
  stack.SetInt(-1, static_cast<std::int32_t>(length));
  return true;
}

bool SetLengthProc(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  const ValueRef v = Arg(stack, -1);
  if (!v.type) return false;
  // SetLength(var v, length): a negative length is clamped to 0, so SetLength(s, -5) empties the
  // value.
  const std::int64_t length = std::max<std::int64_t>(0, stack.GetInt(-2));
  switch (v.type->code) {
    case BT::tcDynArray: {
      auto* arr = Load<ArrRep*>(v.data);
      // The element type is passed along for the resize, and arr is stored back so the variable
      // holds the array left by ArrSetLength.
      ArrSetLength(arr, v.type->element, static_cast<std::size_t>(length));
      Store(v.data, arr);
      return true;
    }
    case BT::tcAnsiString: {
      auto* rep = Load<AnsiRep*>(v.data);
      StrSetLength(rep, static_cast<std::size_t>(length));
      Store(v.data, rep);
      return true;
    }
    case BT::tcWideString: case BT::tcUnicodeString: {
      auto* rep = Load<WideRep*>(v.data);
      StrSetLength(rep, static_cast<std::size_t>(length));
      Store(v.data, rep);
      return true;
    }
    default:
      return false;
  }
}

bool LowHighProc(TPSExec&, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  // Registration passes a non-null data1 for High and null for Low.
  const bool high = proc.data1 != nullptr;
  const ValueRef v = Arg(stack, -2);
  if (!v.type) return false;
  std::int64_t value;
  switch (v.type->code) {
    case BT::tcU8: value = high ? 255 : 0; break;
    case BT::tcS8: value = high ? 127 : -128; break;
    case BT::tcU16: value = high ? 65535 : 0; break;
    case BT::tcS16: value = high ? 32767 : -32768; break;
    case BT::tcU32: value = high ? 4294967295LL : 0; break;
    case BT::tcS32: value = high ? 2147483647LL : -2147483648LL; break;
    case BT::tcS64:
      value = high ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
      break;
    case BT::tcAnsiString: case BT::tcPChar:
      // For a string, Low is 1 and High is its length, so an empty string gives Low 1 and High 0.
      value = high ? static_cast<std::int64_t>(StrView(Load<AnsiRep*>(v.data)).size()) : 1;
      break;
    case BT::tcDynArray: {
      const ArrRep* arr = Load<ArrRep*>(v.data);
      // A nil or empty dynamic array gives High = -1, so a loop from Low to High runs zero times.
      value = high ? static_cast<std::int64_t>(arr ? arr->length : 0) - 1 : 0;
      break;
    }
    case BT::tcStaticArray:
      // lowBound is read as a signed 32-bit value. With lowBound 5 and count 3, Low is 5 and High
      // is 5+3-1 = 7.
      value = high ? static_cast<std::int64_t>(static_cast<std::int32_t>(v.type->lowBound)) + v.type->count - 1
                   : static_cast<std::int32_t>(v.type->lowBound);
      break;
    default:
      return false;
  }
  stack.SetInt64(-1, value);
  return true;
}

bool IncDecProc(TPSExec&, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  // A non-null data1 means Inc (+1) and null means Dec (-1). IncDecValue's result becomes the
  // handler's result.
  const ValueRef v = Arg(stack, -1);
  return v.type && IncDecValue(v, proc.data1 ? 1 : -1);
}

bool IncludeExcludeProc(TPSExec&, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  const ValueRef set = Arg(stack, -1);
  const ValueRef element = Arg(stack, -2);
  if (!set.type || set.type->code != BT::tcSet || !element.type ||
      element.type->code != BT::tcU8) {
    return false;
  }
  // The element must be a byte-typed value. Bit n lives in byte n/8 at position n%8, so n = 10
  // touches byte 1 with mask 0x04.
  const std::uint8_t n = element.data[0];
  // An element past the set's bits would write outside the value.
  if (n >= set.type->bits) ThrowCode(erOutofRecordRange);
  const auto bit = static_cast<std::uint8_t>(1u << (n % 8));
  // A non-null data1 is Include, which sets the bit. Exclude clears it.
  if (proc.data1) {
    set.data[n / 8] |= bit;
  } else {
    set.data[n / 8] &= static_cast<std::uint8_t>(~bit);
  }
  return true;
}

bool GetArrayLengthProc(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  const ValueRef v = Arg(stack, -2);
  if (!v.type) return false;
  if (v.type->code == BT::tcDynArray) {
    const ArrRep* arr = Load<ArrRep*>(v.data);
    stack.SetInt(-1, static_cast<std::int32_t>(arr ? arr->length : 0));
    return true;
  }
  if (v.type->code == BT::tcStaticArray) {
    stack.SetInt(-1, static_cast<std::int32_t>(v.type->count));
    return true;
  }
  return false;
}

bool SetArrayLengthProc(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  const ValueRef v = Arg(stack, -1);
  if (!v.type || v.type->code != BT::tcDynArray) return false;
  auto* arr = Load<ArrRep*>(v.data);
  // This works like SetLength restricted to dynamic arrays, and a negative length is clamped to 0.
  ArrSetLength(arr, v.type->element, static_cast<std::size_t>(std::max(0, stack.GetInt(-2))));
  Store(v.data, arr);
  return true;
}

bool NotificationGetProc(TPSExec& exec, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  // Without a host callback the call fails. The name is read from -2, and the result cell at -1
  // may be a pointer cell.
  if (!exec.OnGetNotificationVariant) return false;
  Variant value{};
  const bool ok = exec.OnGetNotificationVariant(exec, stack.GetAnsiString(-2), value);
  // The result is written only when the callback succeeds. The local variant is cleared on every
  // path, including when AssignValue throws, so it is released once.
  if (ok) {
    Cell* result = stack.Item(-1);
    ValueRef dest{result->data, result->type};
    if (result->type->code == BT::tcPointer) {
      const auto p = Load<PointerValue>(result->data);
      dest = {p.data, p.type};
    }
    try {
      AssignValue(&exec, dest, ValueRef{reinterpret_cast<std::uint8_t*>(&value), exec.VariantType()});
    } catch (...) {
      VarClear(value);
      throw;
    }
  }
  VarClear(value);
  return ok;
}

bool NotificationSetProc(TPSExec& exec, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  if (!exec.OnSetNotificationVariant) return false;
  // The value is at -2 and the name at -1. ReadVariant gives a variant owned here, which is
  // cleared whether or not the callback throws.
  const ValueRef v = Arg(stack, -2);
  if (!v.type) return false;
  Variant value = ReadVariant(v);
  bool ok;
  try {
    ok = exec.OnSetNotificationVariant(exec, stack.GetAnsiString(-1), value);
  } catch (...) {
    VarClear(value);
    throw;
  }
  VarClear(value);
  return ok;
}

// AssignValue converts the variant into whatever type the result variable has. The caller keeps
// ownership of value and must clear it afterwards.
void SetResultVariant(TPSExec& exec, TPSStack& stack, Variant& value) {
  Cell* result = stack.Item(-1);
  ValueRef dest{result->data, result->type};
  if (result->type->code == BT::tcPointer) {
    const auto p = Load<PointerValue>(result->data);
    dest = {p.data, p.type};
  }
  AssignValue(&exec, dest, ValueRef{reinterpret_cast<std::uint8_t*>(&value), exec.VariantType()});
}

bool UnassignedProc(TPSExec& exec, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  // Unassigned stores a default-initialized variant, while NullProc sets its tag to varNull before
  // assigning.
  Variant v{};
  SetResultVariant(exec, stack, v);
  return true;
}

bool NullProc(TPSExec& exec, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  Variant v{};
  v.vt = varNull;
  SetResultVariant(exec, stack, v);
  return true;
}

bool VarIsProc(TPSExec&, TPSExternalProcRec& proc, TPSStack&, TPSStack& stack) {
  const ValueRef v = Arg(stack, -2);
  if (!v.type || v.type->code != BT::tcVariant) return false;
  const auto vt = Load<Variant>(v.data).vt;
  // A non-null data1 selects VarIsNull and compares the tag with varNull. Otherwise the tag is
  // compared with varEmpty.
  stack.SetBool(-1, proc.data1 ? vt == varNull : vt == varEmpty);
  return true;
}

// The element of a variant array, for indexing a variant variable (v[i]).
Variant* VariantArrayElement(const ValueRef& array, std::int32_t index, bool forWriting) {
  // The index is 0-based and checked against the array's length. A nil array rejects every index.
  if (!array.type || array.type->code != BT::tcVariant) ThrowCode(ErTypeMismatch);
  auto* v = reinterpret_cast<Variant*>(array.data);
  if (v->vt != varArray) throw EHostError("Variant is not an array");
  if (index < 0 || !v->arr || static_cast<std::uint32_t>(index) >= v->arr->length) {
    ThrowCode(ErOutOfRange);
  }
  // ArrUnique is applied before the element address is taken, so the returned address points into
  // the array the variant holds after that call.
  if (forWriting) ArrUnique(v->arr);
  return reinterpret_cast<Variant*>(v->arr->data()) + index;
}

// VarArrayGet(var S: Variant; I: Integer): Variant.
bool VarArrayGetProc(TPSExec& exec, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  // The element is copied into a local so the result assignment works on a separate variant. The
  // copy is cleared on both paths.
  Variant element{};
  VarCopy(element, *VariantArrayElement(Arg(stack, -2), stack.GetInt(-3), false));
  try {
    SetResultVariant(exec, stack, element);
  } catch (...) {
    VarClear(element);
    throw;
  }
  VarClear(element);
  return true;
}

// VarArraySet(c: Variant; I: Integer; var s: Variant): s[I] := c.
bool VarArraySetProc(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  // The value is at -1, the index at -2 and the variant array at -3. The element is fetched for
  // writing, so it is made unique first.
  Variant value = ReadVariant(Arg(stack, -1));
  try {
    VarCopy(*VariantArrayElement(Arg(stack, -3), stack.GetInt(-2), true), value);
  } catch (...) {
    VarClear(value);
    throw;
  }
  VarClear(value);
  return true;
}

bool VarTypeProc(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  const ValueRef v = Arg(stack, -2);
  if (!v.type || v.type->code != BT::tcVariant) return false;
  // The raw variant tag is returned unchanged as an unsigned number.
  stack.SetUInt(-1, Load<Variant>(v.data).vt);
  return true;
}

bool DispatchInvokeProc(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack& stack) {
  const ValueRef intf = Arg(stack, -2);
  // Neither branch returns normally: a nil interface throws EPSException and a non-nil one throws
  // EHostError.
  if (!intf.type || Load<void*>(intf.data) == nullptr) {
    throw EPSException("Variant is null, cannot invoke");
  }
  // Automation objects do not exist on this platform: no interface answers a call.
  throw EHostError("Nil interface");
}

}  // namespace

// Callers can recognise certain registrations by handler and data rather than by name. Enumerators
// not listed return false.
bool IsBuiltin(const TPSExternalProcRec& proc, Builtin which) {
  switch (which) {
    case Builtin::kStrGet:
      return proc.handler == DefProc && reinterpret_cast<std::intptr_t>(proc.data1) == kStrGet;
    case Builtin::kInc:
      return proc.handler == IncDecProc && proc.data1 != nullptr;
    case Builtin::kDec:
      return proc.handler == IncDecProc && proc.data1 == nullptr;
  }
  return false;
}

void RegisterBuiltins(TPSExec& exec) {
  struct Shared {
    const char* name;
    Selector selector;
  };
  // Each name is bound to DefProc with its selector in data1. REPLICATE and STRINGOFCHAR share one
  // selector, so both run the same code.
  static constexpr Shared kShared[] = {
      {"INTTOSTR", kIntToStr}, {"STRTOINT", kStrToInt}, {"STRTOINTDEF", kStrToIntDef},
      {"POS", kPos}, {"COPY", kCopy}, {"DELETE", kDelete}, {"INSERT", kInsert},
      {"STRGET", kStrGet}, {"STRSET", kStrSet}, {"UPPERCASE", kUpperCase},
      {"LOWERCASE", kLowerCase}, {"TRIM", kTrim}, {"SIN", kSin}, {"COS", kCos},
      {"SQRT", kSqrt}, {"ROUND", kRound}, {"TRUNC", kTrunc}, {"INT", kInt}, {"PI", kPi},
      {"ABS", kAbs}, {"STRTOFLOAT", kStrToFloat}, {"FLOATTOSTR", kFloatToStr},
      {"PADL", kPadL}, {"PADR", kPadR}, {"PADZ", kPadZ}, {"REPLICATE", kReplicate},
      {"STRINGOFCHAR", kReplicate}, {"!ASSIGNED", kAssigned},
      {"RAISELASTEXCEPTION", kRaiseLastException}, {"RAISEEXCEPTION", kRaiseException},
      {"EXCEPTIONTYPE", kExceptionType}, {"EXCEPTIONPARAM", kExceptionParam},
      {"EXCEPTIONPROC", kExceptionProc}, {"EXCEPTIONPOS", kExceptionPos},
      {"EXCEPTIONTOSTRING", kExceptionToString}, {"ANSIUPPERCASE", kAnsiUpperCase},
      {"ANSILOWERCASE", kAnsiLowerCase}, {"STRTOINT64", kStrToInt64},
      {"INT64TOSTR", kInt64ToStr}, {"STRTOINT64DEF", kStrToInt64Def}, {"SIZEOF", kSizeOf},
      {"WSTRGET", kWStrGet}, {"WSTRSET", kWStrSet},
  };
  for (const Shared& s : kShared) {
    exec.RegisterHostProc(s.name, DefProc, reinterpret_cast<void*>(s.selector));
  }
  // Any non-null pointer works as the flag, because the handlers only test data1 against null.
  void* const on = reinterpret_cast<void*>(std::intptr_t{1});
  // Handlers registered without data never read data1.
  exec.RegisterHostProc("LENGTH", LengthProc);
  exec.RegisterHostProc("SETLENGTH", SetLengthProc);
  exec.RegisterHostProc("LOW", LowHighProc, nullptr);
  exec.RegisterHostProc("HIGH", LowHighProc, on);
  exec.RegisterHostProc("DEC", IncDecProc, nullptr);
  exec.RegisterHostProc("INC", IncDecProc, on);
  exec.RegisterHostProc("INCLUDE", IncludeExcludeProc, on);
  exec.RegisterHostProc("EXCLUDE", IncludeExcludeProc, nullptr);
  exec.RegisterHostProc("GETARRAYLENGTH", GetArrayLengthProc);
  exec.RegisterHostProc("SETARRAYLENGTH", SetArrayLengthProc);
  exec.RegisterHostProc("!NOTIFICATIONVARIANTGET", NotificationGetProc);
  exec.RegisterHostProc("!NOTIFICATIONVARIANTSET", NotificationSetProc);
  exec.RegisterHostProc("UNASSIGNED", UnassignedProc);
  exec.RegisterHostProc("VARISEMPTY", VarIsProc, nullptr);
  exec.RegisterHostProc("NULL", NullProc);
  exec.RegisterHostProc("VARISNULL", VarIsProc, on);
  exec.RegisterHostProc("VARARRAYGET", VarArrayGetProc);
  exec.RegisterHostProc("VARARRAYSET", VarArraySetProc);
  exec.RegisterHostProc("VARTYPE", VarTypeProc);
  exec.RegisterHostProc("IDISPATCHINVOKE", DispatchInvokeProc);
  // Interface imports are registered after all the built-ins.
  RegisterInterfaceImport(exec);
}

}  // namespace velmora::engine
