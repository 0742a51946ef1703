/*
 * Provides UTF-8 decoding and encoding, case mapping by code-point ranges, byte-wise and
 * case-folded comparisons, 32-bit integer parsing, hexadecimal formatting and length cutting that
 * keeps UTF-8 sequences whole. Decode turns each well-formed sequence into its code point and any
 * other byte into a lone surrogate at kEscapedByteBase plus the byte. Encode turns that surrogate
 * back into the same byte, so MapText can decode, map and re-encode a text without losing
 * malformed bytes. MapDown, MapUp and Fold all read the one kCaseRanges table, each keeping only
 * the entries whose uses bits fit. The public functions keep no state between calls.
 */
#include "toolkit/core/text.h"

#include <algorithm>
#include <array>

#include "toolkit/core/exceptions.h"

namespace velmora::toolkit {
namespace {

// ---- UTF-8 --------------------------------------------------------------------------------

// A byte outside a well-formed sequence decodes to a lone surrogate (never a real
// character), so it keeps its own place in every comparison and encodes back to itself.
constexpr char32_t kEscapedByteBase = 0xDC00;

// Gives the byte count that a sequence starting with this lead must have. It gives 0 for bytes
// that can never lead: continuation bytes 0x80–0xBF, 0xC0 and 0xC1 (which could only start
// overlong two-byte forms), and 0xF5 and above (which would pass U+10FFFF).
int SequenceLength(unsigned char lead) noexcept {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// Decodes the character at s[pos] and advances pos past it.
char32_t Decode(std::string_view s, std::size_t& pos) noexcept {
  // The caller must ensure pos < s.size(); lead bytes below 0x80 return at once as themselves.
  auto lead = static_cast<unsigned char>(s[pos]);
  int length = SequenceLength(lead);
  if (length == 1) {
    ++pos;
    return lead;
  }
  // A sequence cut short by the end of the text escapes only its lead byte; the bytes after it are
  // decoded one by one on later calls.
  if (length == 0 || pos + length > s.size()) {
    ++pos;
    return kEscapedByteBase + lead;
  }
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
  // "é" (C3 A9): 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    auto byte = static_cast<unsigned char>(s[pos + i]);
    // Only the lead is consumed, so the non-continuation byte starts the next character instead of
    // being swallowed.
    if (!IsContinuation(byte)) {
      ++pos;
      return kEscapedByteBase + lead;
    }
    cp = (cp << 6) | (byte & 0x3F);
  }
  // Two-byte overlongs are already ruled out by the lead test; three- and four-byte ones show only
  // after decoding, e.g. E0 80 80 gives 0, below 0x800.
  bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  // F4 90 80 80 would give 0x110000. Rejecting encoded surrogates also keeps well-formed input
  // from producing the escape values 0xDC80–0xDCFF.
  bool invalid = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
  if (overlong || invalid) {
    ++pos;
    return kEscapedByteBase + lead;
  }
  pos += length;
  return cp;
}

// The caller's string receives the bytes appended at its end.
void Encode(char32_t cp, std::string& out) {
  // Escaped bytes from Decode are tested first, so they come out as the single raw byte and not as
  // a three-byte surrogate encoding.
  if (cp >= kEscapedByteBase + 0x80 && cp <= kEscapedByteBase + 0xFF) {
    out += static_cast<char>(cp - kEscapedByteBase);
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ---- Letter case --------------------------------------------------------------------------

// Upper-case letters and their lower-case partners, by range. A range with step 2 holds
// alternating pairs (upper, lower, upper, lower ...) and maps only its even members.
// `uses` says which mappings an entry takes part in: some lower-case mappings have no
// inverse (U+0130 lowers to "i", whose upper case is "I"), and case folding adds a few
// lower-case letters of their own (long s, final sigma).
enum CaseUse : std::uint8_t { kLower = 1, kUpper = 2, kFold = 4, kAll = kLower | kUpper | kFold };

// One run of upper-case letters and the offset to their lower-case partners.
struct CaseRange {
  char32_t first;
  char32_t last;
  std::int32_t delta;  // lower = upper + delta
  // 1 maps every code point from first to last; 2 maps only those at an even distance from first.
  std::uint8_t step;
  // A mask of CaseUse bits.
  std::uint8_t uses;
};

// Scanned in order, and the first entry that matches wins. The size must equal the number of
// entries: a missing entry would be zero-filled, and its step of 0 would make InRange divide by
// zero.
constexpr std::array<CaseRange, 35> kCaseRanges{{
    {0x0041, 0x005A, 32, 1, kAll},        // Basic Latin
    {0x00C0, 0x00D6, 32, 1, kAll},        // Latin-1
    {0x00D8, 0x00DE, 32, 1, kAll},
    {0x0100, 0x012E, 1, 2, kAll},         // Latin Extended-A
    {0x0130, 0x0130, 0x69 - 0x130, 1, kLower | kFold},
    {0x0132, 0x0136, 1, 2, kAll},
    {0x0139, 0x0147, 1, 2, kAll},
    {0x014A, 0x0176, 1, 2, kAll},
    {0x0178, 0x0178, 0xFF - 0x178, 1, kAll},
    {0x0179, 0x017D, 1, 2, kAll},
    {0x017F, 0x017F, 0x73 - 0x17F, 1, kFold},  // long s folds to s
    {0x01CD, 0x01DB, 1, 2, kAll},         // Latin Extended-B, the regular runs
    {0x01DE, 0x01EE, 1, 2, kAll},
    {0x01F8, 0x021E, 1, 2, kAll},
    {0x0222, 0x0232, 1, 2, kAll},
    {0x0386, 0x0386, 38, 1, kAll},        // Greek
    {0x0388, 0x038A, 37, 1, kAll},
    {0x038C, 0x038C, 64, 1, kAll},
    {0x038E, 0x038F, 63, 1, kAll},
    {0x0391, 0x03A1, 32, 1, kAll},
    {0x03A3, 0x03AB, 32, 1, kAll},
    {0x03C2, 0x03C2, 1, 1, kFold},        // final sigma folds to sigma
    {0x03D8, 0x03EE, 1, 2, kAll},
    {0x0400, 0x040F, 80, 1, kAll},        // Cyrillic
    {0x0410, 0x042F, 32, 1, kAll},
    {0x0460, 0x0480, 1, 2, kAll},
    {0x048A, 0x04BE, 1, 2, kAll},
    {0x04C0, 0x04C0, 15, 1, kAll},
    {0x04C1, 0x04CD, 1, 2, kAll},
    {0x04D0, 0x052E, 1, 2, kAll},
    {0x0531, 0x0556, 48, 1, kAll},        // Armenian
    {0x1E00, 0x1E94, 1, 2, kAll},         // Latin Extended Additional
    {0x1E9E, 0x1E9E, 0xDF - 0x1E9E, 1, kLower | kFold},
    {0x1EA0, 0x1EFE, 1, 2, kAll},
    {0xFF21, 0xFF3A, 32, 1, kAll},        // full-width Latin
}};

// With the range 0x0100–0x012E and step 2, 0x0102 is a member (distance 2) but 0x0101 is not. The
// lower-case halves of the pairs therefore never map down again.
bool InRange(const CaseRange& range, char32_t cp) noexcept {
  return cp >= range.first && cp <= range.last && (cp - range.first) % range.step == 0;
}

// ASCII takes a shortcut. Any other code point takes the delta of the first entry that belongs to
// `use` and holds it as an upper member. U+0130 gives U+0069 for kLower and kFold; U+017F changes
// only under kFold.
char32_t MapDown(char32_t cp, CaseUse use) noexcept {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  for (const CaseRange& range : kCaseRanges) {
    if ((range.uses & use) != 0 && InRange(range, cp)) return static_cast<char32_t>(cp + range.delta);
  }
  return cp;
}

// Inverts the table: subtracting each kUpper entry's delta must land on an upper member of that
// same entry. U+0101 - 1 = U+0100 (distance 0, even), so it upper-cases to U+0100. U+00FF minus
// (0xFF - 0x178) gives U+0178.
char32_t MapUp(char32_t cp) noexcept {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  for (const CaseRange& range : kCaseRanges) {
    if ((range.uses & kUpper) == 0) continue;
    auto upper = static_cast<char32_t>(cp - range.delta);
    if (InRange(range, upper)) return upper;
  }
  return cp;
}

// Used by the comparisons. It includes the kFold-only entries, so long s compares equal to "s" and
// "S".
char32_t Fold(char32_t cp) noexcept { return MapDown(cp, kFold); }

unsigned char AsciiLower(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Clamps any difference to -1, 0 or 1.
int Sign(long long difference) noexcept { return (difference > 0) - (difference < 0); }

// The output starts with room for s.size() bytes, but its length may differ: U+1E9E (three bytes)
// lowers to U+00DF (two bytes).
template <typename Map>
std::string MapText(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) Encode(map(Decode(s, pos)), out);
  return out;
}

}  // namespace

// ---- Comparison -----------------------------------------------------------------------------

int CompareStr(std::string_view a, std::string_view b) noexcept { return Sign(a.compare(b)); }

// Bytes are compared unsigned after lowering ASCII letters, so bytes 0x80 and above sort after all
// ASCII. For "abc" and "ABD", 'c' (0x63) against 'd' (0x64) gives -1.
int CompareText(std::string_view a, std::string_view b) noexcept {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int ca = AsciiLower(static_cast<unsigned char>(a[i]));
    int cb = AsciiLower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return Sign(ca - cb);
  }
  // With an equal common prefix, the shorter text sorts first.
  return Sign(static_cast<long long>(a.size()) - static_cast<long long>(b.size()));
}

// The size test is only a shortcut: CompareText never returns 0 for texts of different sizes.
bool SameText(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

// Keeps separate indexes because equal folded characters may take different byte counts. "ſ" (two
// bytes) matches "S" (one byte), so i advances by 2 and j by 1.
int AnsiCompareText(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    auto ba = static_cast<unsigned char>(a[i]);
    auto bb = static_cast<unsigned char>(b[j]);
    // Only a pair of two ASCII bytes takes this path. A mixed pair goes through Decode, which
    // returns an ASCII byte unchanged.
    if (ba < 0x80 && bb < 0x80) {  // the common case, without decoding
      int ca = AsciiLower(ba);
      int cb = AsciiLower(bb);
      if (ca != cb) return Sign(ca - cb);
      ++i;
      ++j;
      continue;
    }
    char32_t ca = Fold(Decode(a, i));
    char32_t cb = Fold(Decode(b, j));
    // The folded code points decide the order, with no locale weighting.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When one text runs out, the one with bytes left sorts after: (1) - (0) = 1.
  return (i < a.size()) - (j < b.size());
}

bool AnsiSameText(std::string_view a, std::string_view b) noexcept { return AnsiCompareText(a, b) == 0; }

// For well-formed UTF-8, byte order equals code point order, so this is plain byte comparison.
int AnsiCompareStr(std::string_view a, std::string_view b) noexcept { return CompareStr(a, b); }

// ---- Case -------------------------------------------------------------------------------------

std::string UpperCase(std::string_view s) {
  // Bytes 0x80 and above stay untouched, so multi-byte sequences pass through intact.
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return out;
}

// Escaped bytes and code points outside the table are re-encoded unchanged.
std::string AnsiUpperCase(std::string_view s) { return MapText(s, MapUp); }

// Uses only kLower entries, so long s and final sigma (kFold only) stay as they are.
std::string AnsiLowerCase(std::string_view s) {
  return MapText(s, [](char32_t cp) { return MapDown(cp, kLower); });
}

// ---- Numbers ----------------------------------------------------------------------------------

bool TryStrToInt(std::string_view s, std::int32_t& value) noexcept {
  // value is written only on success.
  std::size_t pos = 0;
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  bool negative = false;
  // The sign must follow any blanks directly; no blank may come between the sign and the digits.
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  // "$" after the sign switches to hexadecimal, so "-$10" is accepted.
  bool hex = pos < s.size() && s[pos] == '$';
  if (hex) ++pos;
  // Rejects an empty text, blanks only, or a lone sign or "$" with no digits.
  if (pos == s.size()) return false;

  std::uint64_t magnitude = 0;
  // A negative decimal may reach 2147483648, so "-2147483648" parses; hexadecimal may use all 32
  // bits.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  for (; pos < s.size(); ++pos) {
    char c = s[pos];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    // Checked after each digit, so the magnitude never exceeds limit * 16 + 15 and cannot overflow
    // 64 bits.
    if (magnitude > limit) return false;
  }
  // Hexadecimal texts give the 32-bit pattern; the sign then negates it with wrap-around.
  auto bits = static_cast<std::uint32_t>(magnitude);
  // "-$1" gives 1, then 0u - 1 = 0xFFFFFFFF, which is -1. "-2147483648" gives 0x80000000, which
  // negates to itself and then reads as INT32_MIN.
  if (negative) bits = 0u - bits;
  // Relies on two's-complement conversion of patterns above 0x7FFFFFFF; "$FFFFFFFF" becomes -1.
  value = static_cast<std::int32_t>(bits);
  return true;
}

std::int32_t StrToIntDef(std::string_view s, std::int32_t defaultValue) noexcept {
  std::int32_t value;
  return TryStrToInt(s, value) ? value : defaultValue;
}

std::int32_t StrToInt(std::string_view s) {
  std::int32_t value;
  // The message quotes the rejected text as given.
  if (!TryStrToInt(s, value)) throw EConvertError("\"" + std::string(s) + "\" is an invalid integer");
  return value;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

namespace {
// Collects digits least significant first, pads with '0' and reverses once. Example: 255 with 4
// digits gives "FF", then "FF00", then "00FF". The do-while yields "0" for zero, and digits of 0
// or less add no padding.
std::string HexDigits(std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out += kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(out.size()) < digits) out += '0';
  std::reverse(out.begin(), out.end());
  return out;
}
}  // namespace

// The cast to 32 bits turns -1 into "FFFFFFFF"; the 64-bit overload gives sixteen F's.
std::string IntToHex(std::int32_t value, int digits) {
  return HexDigits(static_cast<std::uint32_t>(value), digits);
}

std::string IntToHex(std::int64_t value, int digits) {
  return HexDigits(static_cast<std::uint64_t>(value), digits);
}

// ---- Short strings ----------------------------------------------------------------------------

std::string_view CutText(std::string_view s, std::size_t limit) noexcept {
  // The result views s itself, so it is valid only while s's storage lives.
  if (s.size() <= limit) return s;
  // Walk back over continuation bytes to the lead byte of the sequence the cut falls in;
  // drop that sequence only if it is well formed and would not fit whole.
  std::size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && IsContinuation(static_cast<unsigned char>(s[lead]))) --lead;
  // lead < limit means s[limit] is a continuation byte, so the cut falls inside a sequence; the
  // walk-back stops after at most three steps or at index 0.
  if (lead < limit) {
    std::size_t pos = lead;
    // Decode is used only to find the end of the sequence that starts at lead.
    Decode(s, pos);
    // pos - lead > 1 holds only for a well-formed sequence, since an escaped byte advances by one.
    // Example: "aé" (61 C3 A9) with limit 2 walks back to 1, decodes to pos 3 > 2, and returns
    // "a".
    if (pos > limit && pos - lead > 1) return s.substr(0, lead);
  }
  // Stray continuation bytes that belong to no well-formed sequence are cut at limit as they
  // stand.
  return s.substr(0, limit);
}

}  // namespace velmora::toolkit
