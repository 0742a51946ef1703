// Finding the identifiers of a script's text without compiling it: comments, string
// literals and numbers are passed over as the lexer reads them. The scans run over whole
// scripts (a large one before every run), so they work through byte tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// What a byte starts.
enum Start : std::uint8_t { kOther, kIdentifier, kNumber, kBrace, kParen, kSlash, kQuote };
inline constexpr std::array<Start, 256> kStart = [] {
  std::array<Start, 256> start{};
  for (std::size_t c = 0; c < 256; ++c) {
    if (kFold[c] != 0) start[c] = kIdentifier;
  }
  for (int c = '0'; c <= '9'; ++c) start[static_cast<std::size_t>(c)] = kNumber;
  start['$'] = kNumber;
  start['{'] = kBrace;
  start['('] = kParen;
  start['/'] = kSlash;
  start['\''] = kQuote;
  return start;
}();

// Bytes that start nothing a scan looks at: blanks, line breaks, most operators.
inline constexpr std::array<bool, 256> kIsOther = [] {
  std::array<bool, 256> other{};
  for (std::size_t c = 0; c < 256; ++c) other[c] = kStart[c] == kOther;
  return other;
}();

// Decimal digits (and the hex mark), which a number consists of before any letter.
inline constexpr std::array<bool, 256> kIsDigit = [] {
  std::array<bool, 256> digit{};
  for (int c = '0'; c <= '9'; ++c) digit[static_cast<std::size_t>(c)] = true;
  digit['$'] = true;
  return digit;
}();

// The first byte at `from` or after for which `keep` is 0, or `end`; four bytes to a bounds
// check, as most runs of a script (blanks, operators, names) are several bytes long.
template <class T>
const char* SkipWhile(const std::array<T, 256>& keep, const char* from, const char* end) {
  const auto at = [&](std::size_t i) { return keep[static_cast<unsigned char>(from[i])] != 0; };
  while (end - from >= 4) {
    if (!at(0)) return from;
    if (!at(1)) return from + 1;
    if (!at(2)) return from + 2;
    if (!at(3)) return from + 3;
    from += 4;
  }
  while (from < end && at(0)) ++from;
  return from;
}

// The position just after the first `close` at or after `from`, or `end`.
inline const char* After(const char* from, const char* end, char close) {
  const void* found = std::memchr(from, close, static_cast<std::size_t>(end - from));
  return found == nullptr ? end : static_cast<const char*>(found) + 1;
}

// How the letters of a number ("1e5", "$FF") count.
enum class NumberLetters {
  kSkip,        // as part of the number: no identifier there
  kIdentifier,  // as an identifier after the digits: never misses one, may find extra
};

// Calls found(identifier) for each identifier of the text, as written, until it answers
// true; true when it did.
template <NumberLetters kLetters, class Found>
bool ForEachIdentifier(std::string_view text, Found&& found) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while ((p = SkipWhile(kIsOther, p, end)) < end) {
    switch (kStart[static_cast<unsigned char>(*p)]) {
      case kOther:
        break;
      case kIdentifier: {
        const char* const first = p;
        p = SkipWhile(kFold, p + 1, end);
        if (found(std::string_view(first, static_cast<std::size_t>(p - first)))) return true;
        break;
      }
      case kNumber:
        if constexpr (kLetters == NumberLetters::kSkip) {
          p = SkipWhile(kFold, p + 1, end);
        } else {
          p = SkipWhile(kIsDigit, p + 1, end);
        }
        break;
      case kBrace:
        p = After(p + 1, end, '}');
        break;
      case kParen:
        if (p + 1 < end && p[1] == '*') {
          const std::string_view rest(p + 2, static_cast<std::size_t>(end - p - 2));
          const std::size_t close = rest.find("*)");
          p = close == std::string_view::npos ? end : p + 2 + close + 2;
        } else {
          ++p;
        }
        break;
      case kSlash:
        p = p + 1 < end && p[1] == '/' ? After(p + 2, end, '\n') : p + 1;
        break;
      case kQuote:
        // A doubled quote stands for one inside the literal; the scan simply goes on after it.
        ++p;
        while (p < end && *p != '\'' && *p != '\n') ++p;
        if (p < end) ++p;
        break;
    }
  }
  return false;
}

}  // namespace velmora::host::scan
