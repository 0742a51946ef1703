#include "engine/compiler/lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmora::engine::compiler {

namespace {

enum CharClass : std::uint8_t {
  kOther = 0,
  kSpace = 1,   // tab, LF, CR, blank
  kLetter = 2,  // A-Z, a-z, _
  kDigit = 4,
  kHex = 8,  // 0-9, A-F, a-f
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> table{};
  table['\t'] = table['\n'] = table['\r'] = table[' '] = kSpace;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = kLetter;
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = kLetter;
  table['_'] = kLetter;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = kDigit | kHex;
  for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] |= kHex;
  for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] |= kHex;
  return table;
}
constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

// ASCII letters only: other bytes never reach an identifier.
constexpr std::array<std::uint8_t, 256> MakeUpper() {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t c = 0; c < 256; ++c) table[c] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
  return table;
}
constexpr std::array<std::uint8_t, 256> kUpper = MakeUpper();

// The upper-case spelling of the bytes that continue a name, zero for every other byte.
constexpr std::array<std::uint8_t, 256> MakeNameUpper() {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t c = 0; c < 256; ++c) {
    if ((kClasses[c] & (kLetter | kDigit)) != 0) table[c] = kUpper[c];
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kNameUpper = MakeNameUpper();

// Tokens that are always one byte long; TokEndOfText marks every other byte.
constexpr std::array<PascalToken, 256> MakeSingleByteTokens() {
  std::array<PascalToken, 256> table{};
  table[')'] = TokCloseRound;
  table['['] = TokOpenBlock;
  table[']'] = TokCloseBlock;
  table[','] = TokComma;
  table[';'] = TokSemicolon;
  table['@'] = TokAt;
  table['^'] = TokCaret;
  table['+'] = TokPlus;
  table['-'] = TokMinus;
  table['*'] = TokStar;
  table['='] = TokEqual;
  return table;
}
constexpr std::array<PascalToken, 256> kSingleByteTokens = MakeSingleByteTokens();

// Keywords as two little-endian words padded with zeros, so that a scanned word is
// compared with a keyword in two masked loads rather than a call to memcmp.
struct PackedKeyword {
  std::uint64_t low;
  std::uint64_t high;
  std::uint8_t length;
  PascalToken kind;
};
constexpr std::size_t kPackedBytes = 16;

constexpr std::uint64_t PackBytes(std::string_view text, std::size_t from) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8 && from + i < text.size(); ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(text[from + i])} << (8 * i);
  }
  return word;
}

constexpr std::array<PackedKeyword, kKeywordCount> MakePackedKeywords() {
  std::array<PackedKeyword, kKeywordCount> table{};
  for (std::size_t i = 0; i < kKeywordCount; ++i) {
    const std::string_view spelling = kKeywordTable[i].spelling;
    table[i] = {PackBytes(spelling, 0), PackBytes(spelling, 8), static_cast<std::uint8_t>(spelling.size()),
                kKeywordTable[i].kind};
  }
  return table;
}
constexpr std::array<PackedKeyword, kKeywordCount> kPackedKeywords = MakePackedKeywords();

constexpr std::size_t LongestKeyword() {
  std::size_t longest = 0;
  for (const KeywordEntry& entry : kKeywordTable) longest = entry.spelling.size() > longest ? entry.spelling.size() : longest;
  return longest;
}
constexpr std::size_t kLongestKeyword = LongestKeyword();
static_assert(kLongestKeyword <= kPackedBytes);

// Bytes read as a little-endian word whatever the machine's order.
inline std::uint64_t LoadLittle(const char* p) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);
  } else {
    for (std::size_t i = 0; i < 8; ++i) word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return word;
}

// The keyword kind of an upper-case word of 1 to kLongestKeyword bytes, or TokIdentifier.
// `word` may be read up to kPackedBytes bytes whatever its length.
inline PascalToken KeywordOf(const char* word, std::size_t length) {
  const std::uint64_t low_mask = length >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
  const std::uint64_t high_mask = length <= 8 ? 0 : (std::uint64_t{1} << (8 * (length - 8))) - 1;
  const std::uint64_t low = LoadLittle(word) & low_mask;
  const std::uint64_t high = high_mask == 0 ? 0 : LoadLittle(word + 8) & high_mask;
  for (std::size_t h = detail::KeywordHash(std::string_view(word, length));; h = (h + 1) & (detail::kKeywordSlots - 1)) {
    const std::uint8_t slot = detail::kKeywordIndex[h];
    if (slot == 0) return TokIdentifier;
    const PackedKeyword& entry = kPackedKeywords[slot - 1u];
    if (entry.low == low && entry.high == high && entry.length == length) return entry.kind;
  }
}

constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;

inline std::uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }
inline bool IsLetter(char c) { return (ClassOf(c) & kLetter) != 0; }
inline bool IsDigit(char c) { return (ClassOf(c) & kDigit) != 0; }
inline bool IsHex(char c) { return (ClassOf(c) & kHex) != 0; }

// The end of the decimal number that starts with the digit at p: an integer, or a real with
// a fraction or an exponent (then `real` is set).
inline const char* NumberEnd(const char* p, bool& real) {
  const char* q = p + 1;
  while (IsDigit(*q)) ++q;
  real = false;
  if (q[0] == '.' && q[1] != '.') {
    real = true;
    ++q;
    while (IsDigit(*q)) ++q;
  }
  if (q[0] == 'E' || q[0] == 'e') {
    if (IsDigit(q[1])) {
      real = true;
      q += 1;
    } else if ((q[1] == '+' || q[1] == '-') && IsDigit(q[2])) {
      real = true;
      q += 2;
    }
    if (real) {
      while (IsDigit(*q)) ++q;
    }
  }
  return q;
}

}  // namespace

void TPSPascalParser::SetSource(std::string text) {
  // Swapped, not assigned: a string given an empty one keeps its buffer.
  source_.swap(text);
  released_ = 0;
  start_ = 0;
  length_ = 0;
  kind_ = TokEndOfText;
  line_ = 1;
  line_start_ = 0;
  NextToken();
}

void TPSPascalParser::Restore(SavedState state) {
  source_.swap(state.source);
  released_ = 0;  // the saved text is a copy, whole
  start_ = state.start;
  length_ = 0;
  line_ = state.line;
  line_start_ = state.line_start;
  NextToken();
}

void TPSPascalParser::ReleaseSource() {
  std::string().swap(source_);
  released_ = 0;
  text_ = {};
  raw_ = {};
  kind_ = TokEndOfText;
  length_ = 0;
}

void TPSPascalParser::ReleaseReadText() {
#if defined(MADV_DONTNEED)
  // A step of 64 KB: a 1 MB script is given back in some fifteen calls.
  constexpr std::size_t kStep = std::size_t{64} << 10;
  if (start_ < released_ + kStep || start_ > source_.size()) return;
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto base = reinterpret_cast<std::uintptr_t>(source_.data());
  // Whole pages only, past the first (the allocator's bookkeeping may share it) and
  // before the current token's page.
  const std::uintptr_t begin = released_ != 0 ? base + released_ : (base + page) & ~(page - 1);
  const std::uintptr_t end = (base + start_) & ~(page - 1);
  if (end <= begin) return;
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  released_ = end - base;
#endif
}

void TPSPascalParser::CountLines(std::size_t from, std::size_t to) {
  const char* s = source_.data();
  for (std::size_t i = from; i < to; ++i) {
    if (static_cast<unsigned char>(s[i]) > '\r') continue;  // blanks mostly
    if (s[i] == '\r') {
      if (i + 1 < to && s[i + 1] == '\n') ++i;
    } else if (s[i] != '\n') {
      continue;
    }
    ++line_;
    line_start_ = i + 1;
  }
}

// Blanks and line breaks between tokens are skipped rather than made into tokens that
// are then dropped.
inline std::size_t TPSPascalParser::SkipBlanks(const char* s, std::size_t at) {
  for (;;) {
    const char c = s[at];
    if (c == ' ' || c == '\t') {
      ++at;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && s[at + 1] == '\n') ++at;
      ++at;
      ++line_;
      line_start_ = at;
      // A line's indentation: up to a word of blanks in one step.
      if (at + sizeof(std::uint64_t) <= source_.size()) {
        const std::uint64_t others = LoadLittle(s + at) ^ kEightBlanks;
        at += others == 0 ? sizeof(std::uint64_t) : static_cast<std::size_t>(std::countr_zero(others)) / 8;
      }
    } else {
      return at;
    }
  }
}

void TPSPascalParser::NextToken() {
  text_ = {};
  raw_ = {};
  // The source is NUL-terminated (an empty one too), so every look-ahead stops there.
  const char* const s = source_.data();
  std::size_t at = start_ + length_;
  if (at > source_.size()) [[unlikely]] {  // released: the place stays, reading stops
    kind_ = TokEndOfText;
    length_ = 0;
    return;
  }
  if (!KeepWhitespace) at = SkipBlanks(s, at);
  // Names and one-byte symbols are most tokens: they are read here, everything else in
  // NextTokenSlow, so that this path saves few registers.
  const unsigned char first = static_cast<unsigned char>(s[at]);
  if ((kClasses[first] & kLetter) != 0) {
    start_ = at;
    ScanName(s + at);
    return;
  }
  // Numbers are the next most common operands.
  if ((kClasses[first] & kDigit) != 0) {
    bool real = false;
    const std::size_t length = static_cast<std::size_t>(NumberEnd(s + at, real) - (s + at));
    start_ = at;
    kind_ = real ? TokReal : TokInteger;
    length_ = length;
    last_error_ = LexError::LexOk;
    text_ = raw_ = std::string_view(s + at, length);
    return;
  }
  PascalToken kind = kSingleByteTokens[first];
  std::size_t length = 1;
  // Assignments and calls come often enough to be read here too.
  if (first == ':') {
    kind = s[at + 1] == '=' ? TokAssign : TokColon;
    length = kind == TokAssign ? 2 : 1;
  } else if (first == '(' && s[at + 1] != '*') {
    kind = TokOpenRound;
  }
  if (kind != TokEndOfText) {
    start_ = at;
    kind_ = kind;
    length_ = length;
    last_error_ = LexError::LexOk;
    return;
  }
  NextTokenSlow(at);
}

void TPSPascalParser::ScanName(const char* p) {
  // One pass classifies, upper-cases and hashes. A name longer than the buffer holds starts
  // again off this path, so that this one calls nothing.
  const std::size_t room = upper_.size() < kPackedBytes ? 0 : upper_.size() - kPackedBytes;
  char* const upper = upper_.data();
  std::uint32_t hash = 0;
  std::size_t length = 0;
  for (std::uint8_t c = kNameUpper[static_cast<unsigned char>(p[0])]; c != 0;
       c = kNameUpper[static_cast<unsigned char>(p[length])]) {
    if (length == room) [[unlikely]] {
      ScanLongName(p);
      return;
    }
    upper[length++] = static_cast<char>(c);
    hash = ((hash << 7) | (hash >> 25)) + c;
  }
  FinishName(p, length, hash);
}

void TPSPascalParser::ScanLongName(const char* p) {
  std::size_t length = 1;
  while (kNameUpper[static_cast<unsigned char>(p[length])] != 0) ++length;
  // Room for the keyword comparison's whole-word reads past the end.
  upper_.resize(std::max<std::size_t>(2 * upper_.size(), length + kPackedBytes + 32));
  char* const upper = upper_.data();
  std::uint32_t hash = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = kNameUpper[static_cast<unsigned char>(p[i])];
    upper[i] = static_cast<char>(c);
    hash = ((hash << 7) | (hash >> 25)) + c;
  }
  FinishName(p, length, hash);
}

inline void TPSPascalParser::FinishName(const char* p, std::size_t length, std::uint32_t hash) {
  const char* const upper = upper_.data();
  // No keyword is one letter long, and single-letter names are the most common of all.
  kind_ = length >= 2 && length <= kLongestKeyword ? KeywordOf(upper, length) : TokIdentifier;
  length_ = length;
  last_error_ = LexError::LexOk;
  if (kind_ == TokIdentifier) {
    raw_ = std::string_view(p, length);
    text_ = std::string_view(upper, length);
    hash_ = hash;
  }
}

void TPSPascalParser::NextTokenSlow(std::size_t at) {
  const char* const s = source_.data();
  for (;;) {
    if (!KeepWhitespace) at = SkipBlanks(s, at);
    start_ = at;
    const char* const p = s + at;
    const unsigned char first = static_cast<unsigned char>(*p);
    if ((kClasses[first] & kLetter) != 0) {
      ScanName(p);
      return;
    }
    if (const PascalToken single = kSingleByteTokens[first]; single != TokEndOfText) {
      kind_ = single;
      length_ = 1;
      last_error_ = LexError::LexOk;
      return;
    }
    const Scan scan = ScanToken(at);
    last_error_ = scan.error;
    if (scan.error != LexError::LexOk) {
      length_ = 0;
      kind_ = TokEndOfText;
      if (OnLexError) OnLexError(*this, scan.error);
      return;
    }
    kind_ = scan.kind;
    length_ = scan.length;
    const std::string_view raw(p, length_);
    switch (kind_) {
      case TokWhitespace:
        CountLines(start_, start_ + length_);
        if (!KeepWhitespace) {
          at += length_;
          continue;
        }
        text_ = raw_ = raw;
        return;
      case TokComment:
        CountLines(start_, start_ + length_);
        if (!KeepComments) {
          at += length_;
          continue;
        }
        text_ = raw_ = raw;
        return;
      case TokInteger: case TokReal: case TokString: case TokChar: case TokHexInteger:
        text_ = raw_ = raw;
        return;
      default:
        return;
    }
  }
}

TPSPascalParser::Scan TPSPascalParser::ScanToken(std::size_t at) {
  // The source is NUL-terminated, so every look-ahead below stops at the terminator.
  const char* const s = source_.data();
  const char* p = s + at;
  const auto length_to = [p](const char* end) { return static_cast<std::size_t>(end - p); };
  const char c = *p;
  switch (c) {
    case '\0':
      return {TokEndOfText, 0, LexError::LexOk};
    case '\t': case '\n': case '\r': case ' ': {
      const char* q = p + 1;
      while (ClassOf(*q) == kSpace) ++q;
      return {TokWhitespace, length_to(q), LexError::LexOk};
    }
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      bool real = false;
      const char* q = NumberEnd(p, real);
      return {real ? TokReal : TokInteger, length_to(q), LexError::LexOk};
    }
    case '$': {
      const char* q = p + 1;
      while (IsHex(*q)) ++q;
      return {TokHexInteger, length_to(q), LexError::LexOk};
    }
    case '#': {
      const char* q = p + 1;
      if (*q == '$') {
        ++q;
        while (IsHex(*q)) ++q;
      } else {
        while (IsDigit(*q)) ++q;
        if (IsLetter(*q)) return {TokEndOfText, 0, LexError::LexCharError};
      }
      return {TokChar, length_to(q), LexError::LexOk};
    }
    case '\'': {
      const char* q = p + 1;
      for (;;) {
        const char d = *q;
        if (d == '\0' || d == '\r' || d == '\n') return {TokEndOfText, 0, LexError::LexStringError};
        ++q;
        if (d == '\'') {
          if (*q != '\'') break;
          ++q;  // a doubled quote stays inside the string
        }
      }
      return {TokString, length_to(q), LexError::LexOk};
    }
    case '{': {
      const char* q = p + 1;
      while (*q != '}') {
        if (*q == '\0') return {TokEndOfText, 0, LexError::LexCommentError};
        ++q;
      }
      return {TokComment, length_to(q + 1), LexError::LexOk};
    }
    case '(': {
      if (p[1] != '*') return {TokOpenRound, 1, LexError::LexOk};
      // The search starts at the opener's star, so "(*)" is a whole comment.
      const char* q = p + 1;
      while (!(q[0] == '*' && q[1] == ')')) {
        if (*q == '\0') return {TokEndOfText, 0, LexError::LexCommentError};
        ++q;
      }
      return {TokComment, length_to(q + 2), LexError::LexOk};
    }
    case '/': {
      if (p[1] != '/') return {TokSlash, 1, LexError::LexOk};
      const char* q = p + 2;
      while (*q != '\0' && *q != '\r' && *q != '\n') ++q;
      return {TokComment, length_to(q), LexError::LexOk};
    }
    case '.': return p[1] == '.' ? Scan{TokTwoDots, 2, LexError::LexOk} : Scan{TokPeriod, 1, LexError::LexOk};
    case ':': return p[1] == '=' ? Scan{TokAssign, 2, LexError::LexOk} : Scan{TokColon, 1, LexError::LexOk};
    case '<':
      if (p[1] == '=') return {TokLessEqual, 2, LexError::LexOk};
      if (p[1] == '>') return {TokNotEqual, 2, LexError::LexOk};
      return {TokLess, 1, LexError::LexOk};
    case '>':
      return p[1] == '=' ? Scan{TokGreaterEqual, 2, LexError::LexOk} : Scan{TokGreater, 1, LexError::LexOk};
    default:
      break;
  }
  return {TokEndOfText, 0, LexError::LexSyntaxError};
}

std::string_view TokenKindName(PascalToken kind) noexcept {
  static constexpr std::array<std::string_view, kFirstKeyword> kBaseNames{
      "TokEndOfText", "TokComment", "TokWhitespace", "TokIdentifier", "TokSemicolon",
      "TokComma", "TokPeriod", "TokColon", "TokOpenRound", "TokCloseRound", "TokOpenBlock",
      "TokCloseBlock", "TokAssign", "TokEqual", "TokNotEqual", "TokGreater",
      "TokGreaterEqual", "TokLess", "TokLessEqual", "TokPlus", "TokMinus", "TokSlash",
      "TokStar", "TokInteger", "TokReal", "TokString", "TokChar", "TokHexInteger", "TokAt",
      "TokCaret", "TokTwoDots"};
  static constexpr std::array<std::string_view, kKeywordCount> kKeywordNames{
#define VELMORA_KEYWORD_NAME(kind, spelling) #kind,
      VELMORA_KEYWORDS(VELMORA_KEYWORD_NAME)
#undef VELMORA_KEYWORD_NAME
  };
  if (kind < kFirstKeyword) return kBaseNames[kind];
  if (kind <= kLastKeyword) return kKeywordNames[kind - kFirstKeyword];
  return "?";
}

}  // namespace velmora::engine::compiler
