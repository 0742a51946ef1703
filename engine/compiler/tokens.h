// Token kinds of the script lexer and of the preprocessor's directive reader.
//
// The numbers are fixed: the compiler tests some kinds by range (every literal kind lies
// from TokInteger to TokHexInteger, every keyword from KwAnd to KwNil). The keyword list
// below is the single source of both the enumeration and the sorted lookup table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velmora::engine::compiler {

// Keywords in the order of their kind numbers (31 upwards): kind name, upper-case spelling.
#define VELMORA_KEYWORDS(X)                                                                   \
  X(KwAnd, "AND") X(KwArray, "ARRAY") X(KwBegin, "BEGIN") X(KwCase, "CASE")                  \
  X(KwConst, "CONST") X(KwDiv, "DIV") X(KwDo, "DO") X(KwDownTo, "DOWNTO") X(KwElse, "ELSE")  \
  X(KwEnd, "END") X(KwFor, "FOR") X(KwFunction, "FUNCTION") X(KwIf, "IF") X(KwIn, "IN")      \
  X(KwMod, "MOD") X(KwNot, "NOT") X(KwOf, "OF") X(KwOr, "OR") X(KwProcedure, "PROCEDURE")    \
  X(KwProgram, "PROGRAM") X(KwRepeat, "REPEAT") X(KwRecord, "RECORD") X(KwSet, "SET")        \
  X(KwShl, "SHL") X(KwShr, "SHR") X(KwThen, "THEN") X(KwTo, "TO") X(KwType, "TYPE")          \
  X(KwUntil, "UNTIL") X(KwUses, "USES") X(KwVar, "VAR") X(KwWhile, "WHILE") X(KwWith, "WITH") \
  X(KwXor, "XOR") X(KwExit, "EXIT") X(KwClass, "CLASS") X(KwConstructor, "CONSTRUCTOR")      \
  X(KwDestructor, "DESTRUCTOR") X(KwInherited, "INHERITED") X(KwPrivate, "PRIVATE")          \
  X(KwPublic, "PUBLIC") X(KwPublished, "PUBLISHED") X(KwProtected, "PROTECTED")              \
  X(KwProperty, "PROPERTY") X(KwVirtual, "VIRTUAL") X(KwOverride, "OVERRIDE") X(KwAs, "AS")  \
  X(KwIs, "IS") X(KwUnit, "UNIT") X(KwTry, "TRY") X(KwExcept, "EXCEPT")                      \
  X(KwFinally, "FINALLY") X(KwExternal, "EXTERNAL") X(KwForward, "FORWARD")                  \
  X(KwExport, "EXPORT") X(KwLabel, "LABEL") X(KwGoto, "GOTO") X(KwChr, "CHR") X(KwOrd, "ORD") \
  X(KwInterface, "INTERFACE") X(KwImplementation, "IMPLEMENTATION")                          \
  X(KwInitialization, "INITIALIZATION") X(KwFinalization, "FINALIZATION") X(KwOut, "OUT")    \
  X(KwNil, "NIL")

enum PascalToken : std::uint8_t {
  TokEndOfText = 0,  // end of the text, or after a lexical error
  TokComment,        // brace, round-star or double-slash comment
  TokWhitespace,     // run of blanks, tabs, CR, LF
  TokIdentifier,     // a name that is not a keyword
  TokSemicolon,
  TokComma,
  TokPeriod,
  TokColon,
  TokOpenRound,
  TokCloseRound,
  TokOpenBlock,
  TokCloseBlock,
  TokAssign,  // :=
  TokEqual,
  TokNotEqual,  // <>
  TokGreater,
  TokGreaterEqual,
  TokLess,
  TokLessEqual,
  TokPlus,
  TokMinus,
  TokSlash,
  TokStar,
  TokInteger,     // decimal integer
  TokReal,        // decimal number with a fraction or an exponent
  TokString,      // quoted string, quotes included
  TokChar,        // #65 or #$41
  TokHexInteger,  // $FF
  TokAt,
  TokCaret,
  TokTwoDots,
#define VELMORA_KEYWORD_ENUM(kind, spelling) kind,
  VELMORA_KEYWORDS(VELMORA_KEYWORD_ENUM)
#undef VELMORA_KEYWORD_ENUM
};

inline constexpr PascalToken kFirstKeyword = KwAnd;
inline constexpr PascalToken kLastKeyword = KwNil;
static_assert(KwAnd == 31 && KwOr == 48 && KwExit == 65 && KwFinally == 82 && KwNil == 95);

constexpr bool IsKeyword(PascalToken kind) noexcept {
  return kind >= kFirstKeyword && kind <= kLastKeyword;
}
constexpr bool IsLiteral(PascalToken kind) noexcept {
  return kind >= TokInteger && kind <= TokHexInteger;
}

struct KeywordEntry {
  std::string_view spelling;
  PascalToken kind;
};

inline constexpr std::size_t kKeywordCount = kLastKeyword - kFirstKeyword + 1;

namespace detail {
constexpr std::array<KeywordEntry, kKeywordCount> SortedKeywords() {
  std::array<KeywordEntry, kKeywordCount> table{{
#define VELMORA_KEYWORD_ROW(kind, spelling) {spelling, kind},
      VELMORA_KEYWORDS(VELMORA_KEYWORD_ROW)
#undef VELMORA_KEYWORD_ROW
  }};
  // Insertion sort: std::sort is constexpr too, but this keeps the header light.
  for (std::size_t i = 1; i < table.size(); ++i) {
    for (std::size_t j = i; j > 0 && table[j].spelling < table[j - 1].spelling; --j) {
      KeywordEntry held = table[j];
      table[j] = table[j - 1];
      table[j - 1] = held;
    }
  }
  return table;
}
}  // namespace detail

// Keywords sorted by upper-case spelling in byte order.
inline constexpr std::array<KeywordEntry, kKeywordCount> kKeywordTable = detail::SortedKeywords();

namespace detail {
// Open addressing over the keywords by length, first and last letter: a word meets one
// keyword, rarely two, where a binary search compares it with six.
inline constexpr std::size_t kKeywordSlots = 256;
constexpr std::size_t KeywordHash(std::string_view word) {
  return (word.size() * 37u + static_cast<unsigned char>(word.front()) * 5u +
          static_cast<unsigned char>(word.back())) & (kKeywordSlots - 1);
}
constexpr std::array<std::uint8_t, kKeywordSlots> KeywordSlots() {
  std::array<std::uint8_t, kKeywordSlots> index{};  // index + 1 into kKeywordTable, 0 = free
  for (std::size_t i = 0; i < kKeywordTable.size(); ++i) {
    std::size_t h = KeywordHash(kKeywordTable[i].spelling);
    while (index[h] != 0) h = (h + 1) & (kKeywordSlots - 1);
    index[h] = static_cast<std::uint8_t>(i + 1);
  }
  return index;
}
inline constexpr std::array<std::uint8_t, kKeywordSlots> kKeywordIndex = KeywordSlots();
}  // namespace detail

// The kind of an upper-case word: its keyword kind, or TokIdentifier.
constexpr PascalToken LookupKeyword(std::string_view upper) noexcept {
  if (upper.empty()) return TokIdentifier;
  for (std::size_t h = detail::KeywordHash(upper);; h = (h + 1) & (detail::kKeywordSlots - 1)) {
    const std::uint8_t slot = detail::kKeywordIndex[h];
    if (slot == 0) return TokIdentifier;
    const KeywordEntry& entry = kKeywordTable[slot - 1u];
    if (entry.spelling == upper) return entry.kind;
  }
}

// A readable name of a token kind ("TokSemicolon", "KwBegin"), for listings and tests.
std::string_view TokenKindName(PascalToken kind) noexcept;

}  // namespace velmora::engine::compiler
