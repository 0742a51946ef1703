// Finding the identifiers of a script's text without compiling it: comments, string literals and
// numbers are passed over as the lexer reads them. The scans run over whole scripts (a large one
// before every run), so they classify 64 bytes at a time into bit masks and visit only where an
// identifier or a comment, literal or hex number starts: blanks, operators and the bytes inside
// names cost no step of their own.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::host::scan {

// Identifier characters folded to upper case; 0 for every other byte.
inline constexpr std::array<char, 256> kFold = [] {
  std::array<char, 256> fold{};
  for (int c = 'A'; c <= 'Z'; ++c) fold[static_cast<std::size_t>(c)] = static_cast<char>(c);
  for (int c = 'a'; c <= 'z'; ++c) fold[static_cast<std::size_t>(c)] = static_cast<char>(c - 'a' + 'A');
  for (int c = '0'; c <= '9'; ++c) fold[static_cast<std::size_t>(c)] = static_cast<char>(c);
  fold['_'] = '_';
  return fold;
}();

inline char Fold(char c) { return kFold[static_cast<unsigned char>(c)]; }

// FNV-1a over the folded characters: the hash both name sets are looked up by.
inline constexpr std::uint32_t kHashSeed = 2166136261u;
constexpr std::uint32_t HashStep(std::uint32_t hash, char folded) {
  return (hash ^ static_cast<unsigned char>(folded)) * 16777619u;
}
inline std::uint32_t FoldedHash(std::string_view name) {
  std::uint32_t hash = kHashSeed;
  for (const char c : name) hash = HashStep(hash, Fold(c));
  return hash;
}

// A set of names as two bits each, keyed by a name's size and first, second and last
// characters: a test that rules out most identifiers before they are hashed.
using ShapeSet = std::array<std::uint64_t, 128>;

// The two bits of a name (any case, size 1 or more): clearing 0x20 folds a letter and
// keeps identifier characters apart, without a table.
constexpr std::pair<std::size_t, std::size_t> ShapeBits(std::string_view name) {
  const std::size_t size = name.size();
  const auto byte = [](char c) { return static_cast<std::uint64_t>(static_cast<unsigned char>(c) & 0xDFu); };
  const std::uint64_t key = byte(name[0]) | byte(name[size > 1 ? 1 : 0]) << 8 | byte(name[size - 1]) << 16 |
                            static_cast<std::uint64_t>(size) << 24;
  const std::uint64_t mixed = key * 0x9E3779B97F4A7C15u;
  return {static_cast<std::size_t>(mixed >> (64 - 13)), static_cast<std::size_t>((mixed >> 32) & 8191u)};
}

constexpr void AddShape(ShapeSet& set, std::string_view name) {
  const auto [one, other] = ShapeBits(name);
  set[one / 64] |= std::uint64_t{1} << (one % 64);
  set[other / 64] |= std::uint64_t{1} << (other % 64);
}

constexpr bool MayHaveShape(const ShapeSet& set, std::string_view name) {
  const auto [one, other] = ShapeBits(name);
  return (set[one / 64] >> (one % 64) & set[other / 64] >> (other % 64) & 1u) != 0;
}

// Decimal digits (and the hex mark), which a number consists of before any letter.
inline constexpr std::array<bool, 256> kIsDigit = [] {
  std::array<bool, 256> digit{};
  for (int c = '0'; c <= '9'; ++c) digit[static_cast<std::size_t>(c)] = true;
  digit['$'] = true;
  return digit;
}();

// The first byte at `from` or after for which `keep` is 0, or `end`.
template <class T>
const char* SkipWhile(const std::array<T, 256>& keep, const char* from, const char* end) {
  while (from < end && keep[static_cast<unsigned char>(*from)] != 0) ++from;
  return from;
}

// The position just after the first `close` at or after `from`, or `end`.
inline const char* After(const char* from, const char* end, char close) {
  const void* found = std::memchr(from, close, static_cast<std::size_t>(end - from));
  return found == nullptr ? end : static_cast<const char*>(found) + 1;
}

inline constexpr std::size_t kBlock = 64;

// One block's bytes as bits (bit i for byte i): letters and '_', digits, and the bytes that may
// open a comment, a literal or a hex number ('{' '(' '/' '\'' '$').
struct BlockMasks {
  std::uint64_t letter = 0;
  std::uint64_t digit = 0;
  std::uint64_t special = 0;
};

enum ByteClass : std::uint8_t { kLetterBit = 1, kDigitBit = 2, kSpecialBit = 4 };
inline constexpr std::array<std::uint8_t, 256> kClass = [] {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t c = 0; c < 256; ++c) {
    if (kFold[c] != 0) classes[c] = kLetterBit;
  }
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = kDigitBit;
  for (const char c : {'{', '(', '/', '\'', '$'}) classes[static_cast<unsigned char>(c)] = kSpecialBit;
  return classes;
}();

inline BlockMasks ClassifyByTable(const char* block) {
  BlockMasks masks;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const std::uint64_t c = kClass[static_cast<unsigned char>(block[i])];
    masks.letter |= (c & kLetterBit) << i;
    masks.digit |= ((c & kDigitBit) >> 1) << i;
    masks.special |= ((c & kSpecialBit) >> 2) << i;
  }
  return masks;
}

#if defined(__SSE2__)
inline BlockMasks ClassifyBySse2(const char* block) {
  const auto splat = [](int c) { return _mm_set1_epi8(static_cast<char>(c)); };
  // x is in [low, low + count) when x - low + 128 is below count - 128 as a signed byte.
  const auto inRange = [&](__m128i x, int low, int count) {
    return _mm_cmplt_epi8(_mm_add_epi8(x, splat(128 - low)), splat(count - 128));
  };
  BlockMasks masks;
  for (std::size_t i = 0; i < kBlock / 16; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i letter = _mm_or_si128(inRange(_mm_or_si128(v, splat(0x20)), 'a', 26), _mm_cmpeq_epi8(v, splat('_')));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, splat('{')), _mm_cmpeq_epi8(v, splat('('))),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, splat('/')), _mm_cmpeq_epi8(v, splat('\''))),
                                  _mm_cmpeq_epi8(v, splat('$'))));
    const auto bits = [i](__m128i m) {
      return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m))) << (16 * i);
    };
    masks.letter |= bits(letter);
    masks.digit |= bits(inRange(v, '0', 10));
    masks.special |= bits(special);
  }
  return masks;
}
#endif

inline BlockMasks Classify(const char* block) {
#if defined(__SSE2__)
  return ClassifyBySse2(block);
#else
  return ClassifyByTable(block);
#endif
}

// How the letters of a number ("1e5", "$FF") count.
enum class NumberLetters {
  kSkip,        // as part of the number: no identifier there
  kIdentifier,  // as an identifier after the digits: never misses one, may find
                // extra
};

// Where the scan goes on after the special byte at p (the first of a comment, a literal or a hex
// number); null when that byte opens nothing and the scan simply steps over it.
template <NumberLetters kLetters>
const char* AfterSpecial(const char* p, const char* end) {
  switch (*p) {
    case '{':
      return After(p + 1, end, '}');
    case '(': {
      if (p + 1 >= end || p[1] != '*') return nullptr;
      const std::string_view rest(p + 2, static_cast<std::size_t>(end - p - 2));
      const std::size_t close = rest.find("*)");
      return close == std::string_view::npos ? end : p + 2 + close + 2;
    }
    case '/':
      return p + 1 < end && p[1] == '/' ? After(p + 2, end, '\n') : nullptr;
    case '\'': {
      // A doubled quote stands for one inside the literal; the scan simply goes on after it.
      ++p;
      while (p < end && *p != '\'' && *p != '\n') ++p;
      return p < end ? p + 1 : end;
    }
    default:  // '$'
      if constexpr (kLetters == NumberLetters::kSkip) return SkipWhile(kFold, p + 1, end);
      return SkipWhile(kIsDigit, p + 1, end);
  }
}

// Calls found(identifier) for each identifier of the text, as written, until it answers true; true
// when it did. With a shortest size of 2 or more, one-character identifiers (most loop variables
// and operands) are left out before any call. A block always starts where a word (a run of letters,
// digits and '_') may start, so a word's first byte is a set bit of `word` whose lower neighbour is
// clear. A word that runs past the block's end is finished byte by byte.
template <NumberLetters kLetters, class Found>
bool ForEachIdentifier(std::string_view text, std::size_t shortest, Found&& found) {
  // Keeps a word start when the byte after it is in the word too (or is in the next block).
  const std::uint64_t longer = shortest >= 2 ? ~std::uint64_t{0} : 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  char padded[kBlock];
  while (p < end) {
    const char* const block = p;
    const std::size_t size = static_cast<std::size_t>(end - block);
    BlockMasks masks;
    if (size >= kBlock) {
      masks = Classify(block);
    } else {
      std::memcpy(padded, block, size);
      std::memset(padded + size, ' ', kBlock - size);
      masks = Classify(padded);
    }
    const std::uint64_t word = masks.letter | masks.digit;
    const std::uint64_t starts = word & ~(word << 1);
    std::uint64_t names = starts & masks.letter;
    if constexpr (kLetters == NumberLetters::kIdentifier) {
      // A letter after the digits that start a word ("1e5") starts an identifier there.
      for (std::uint64_t after = masks.letter & (masks.digit << 1); after != 0; after &= after - 1) {
        const int at = std::countr_zero(after);
        const std::uint64_t before = (std::uint64_t{1} << at) - 1;
        const int first = 63 - std::countl_zero(starts & before);
        if ((masks.letter & before & ~((std::uint64_t{1} << first) - 1)) == 0) names |= std::uint64_t{1} << at;
      }
    }
    names &= (word >> 1) | (std::uint64_t{1} << 63) | ~longer;
    // Where the word that reaches the block's end starts, if there is one.
    const std::size_t cut = (word >> 63) != 0 ? static_cast<std::size_t>(63 - std::countl_zero(starts)) : kBlock;
    std::uint64_t special = masks.special;
    for (;;) {
      const std::size_t stop = special != 0 ? static_cast<std::size_t>(std::countr_zero(special)) : kBlock;
      const std::size_t limit = stop < cut ? stop : cut;
      const std::uint64_t below = limit == kBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << limit) - 1;
      for (std::uint64_t todo = names & below; todo != 0; todo &= todo - 1) {
        const int at = std::countr_zero(todo);
        const auto length = static_cast<std::size_t>(std::countr_zero(~(word >> at)));
        if (found(std::string_view(block + at, length))) return true;
      }
      names &= ~below;
      if (limit == stop && stop < kBlock) {
        if (const char* after = AfterSpecial<kLetters>(block + stop, end)) {
          p = after;
          break;
        }
        special &= special - 1;
        continue;
      }
      if (limit == kBlock) {
        p = block + (size < kBlock ? size : kBlock);
        break;
      }
      // The word that runs past the block's end: its identifier, if it has one, read on byte by
      // byte; the next block starts after it.
      if (names != 0) {
        const char* const first = block + std::countr_zero(names);
        p = SkipWhile(kFold, first, end);
        const auto length = static_cast<std::size_t>(p - first);
        if (length >= shortest && found(std::string_view(first, length))) return true;
      } else if constexpr (kLetters == NumberLetters::kSkip) {
        p = SkipWhile(kFold, block + kBlock, end);
      } else {
        p = SkipWhile(kIsDigit, block + kBlock, end);
      }
      break;
    }
  }
  return false;
}

}  // namespace velmora::host::scan
