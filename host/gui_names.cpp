#include "host/gui_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace velmora::host {
namespace {

constexpr std::string_view kGuiOnlyNames[] = {
#include "host/gui_names.inc"
};

// The scan runs over every script before it runs (the whole text of a large one), so it
// works through tables: blanks are skipped eight at a time, an identifier is read to its
// end and only one that starts like a GUI name and has such a length is folded to upper
// case, hashed and looked up in an open-addressing table of the names.

// Identifier characters folded to upper case; 0 for every other byte.
constexpr std::array<char, 256> kFold = [] {
  std::array<char, 256> fold{};
  for (int c = 'A'; c <= 'Z'; ++c) fold[static_cast<std::size_t>(c)] = static_cast<char>(c);
  for (int c = 'a'; c <= 'z'; ++c) fold[static_cast<std::size_t>(c)] = static_cast<char>(c - 'a' + 'A');
  for (int c = '0'; c <= '9'; ++c) fold[static_cast<std::size_t>(c)] = static_cast<char>(c);
  fold['_'] = '_';
  return fold;
}();

// What a byte starts.
enum Start : std::uint8_t { kOther, kIdentifier, kNumber, kBrace, kParen, kSlash, kQuote };
constexpr std::array<Start, 256> kStart = [] {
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

// Bytes that start nothing the scan looks at: blanks, line breaks, most operators.
constexpr std::array<bool, 256> kIsOther = [] {
  std::array<bool, 256> other{};
  for (std::size_t c = 0; c < 256; ++c) other[c] = kStart[c] == kOther;
  return other;
}();

constexpr std::uint32_t Step(std::uint32_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
}
constexpr std::uint32_t kHashSeed = 2166136261u;

// The first two characters of every name, as bits: a folded character's code is its value
// modulo 64 ('A'..'Z' and '0'..'9' and '_' stay apart), a row per first character.
constexpr unsigned Code(char folded) { return static_cast<unsigned char>(folded) & 63u; }
constexpr std::array<std::uint64_t, 64> kFirstTwo = [] {
  std::array<std::uint64_t, 64> rows{};
  for (const std::string_view name : kGuiOnlyNames) rows[Code(name[0])] |= std::uint64_t{1} << Code(name[1]);
  return rows;
}();
constexpr std::size_t kShortest = std::ranges::min(kGuiOnlyNames, {}, &std::string_view::size).size();
constexpr std::size_t kLongest = std::ranges::max(kGuiOnlyNames, {}, &std::string_view::size).size();
static_assert(kShortest >= 2);

// Slots hold a name's index + 1; 0 is empty. Less than half full, so probes stay short.
constexpr std::size_t kSlots = 1024;
static_assert(std::size(kGuiOnlyNames) * 2 < kSlots);
constexpr std::array<std::uint16_t, kSlots> kTable = [] {
  std::array<std::uint16_t, kSlots> table{};
  for (std::size_t index = 0; index < std::size(kGuiOnlyNames); ++index) {
    std::uint32_t hash = kHashSeed;
    for (char c : kGuiOnlyNames[index]) hash = Step(hash, c);
    std::size_t slot = hash & (kSlots - 1);
    while (table[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    table[slot] = static_cast<std::uint16_t>(index + 1);
  }
  return table;
}();

// Whether the identifier (as written) could be a GUI name: its length and first two
// characters fit one; rules out most of a script's identifiers without hashing them.
bool LooksLikeGuiName(std::string_view identifier) {
  return identifier.size() >= kShortest && identifier.size() <= kLongest &&
         ((kFirstTwo[Code(kFold[static_cast<unsigned char>(identifier[0])])] >>
           Code(kFold[static_cast<unsigned char>(identifier[1])])) & 1u) != 0;
}

// The identifier (as written) is a GUI name.
bool IsGuiName(std::string_view identifier) {
  std::uint32_t hash = kHashSeed;
  for (char c : identifier) hash = Step(hash, kFold[static_cast<unsigned char>(c)]);
  for (std::size_t slot = hash & (kSlots - 1); kTable[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
    const std::string_view name = kGuiOnlyNames[kTable[slot] - 1];
    if (name.size() == identifier.size() &&
        std::equal(name.begin(), name.end(), identifier.begin(),
                   [](char upper, char c) { return upper == kFold[static_cast<unsigned char>(c)]; })) {
      return true;
    }
  }
  return false;
}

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
const char* After(const char* from, const char* end, char close) {
  const void* found = std::memchr(from, close, static_cast<std::size_t>(end - from));
  return found == nullptr ? end : static_cast<const char*>(found) + 1;
}

}  // namespace

std::span<const std::string_view> GuiOnlyNames() { return kGuiOnlyNames; }

bool MentionsGuiName(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while ((p = SkipWhile(kIsOther, p, end)) < end) {
    switch (kStart[static_cast<unsigned char>(*p)]) {
      case kOther:
        break;
      case kIdentifier: {
        const char* const first = p;
        p = SkipWhile(kFold, p + 1, end);
        const std::string_view identifier(first, static_cast<std::size_t>(p - first));
        if (LooksLikeGuiName(identifier) && IsGuiName(identifier)) return true;
        break;
      }
      case kNumber:
        // A number ("1e5", "$FF") holds letters but no identifier.
        p = SkipWhile(kFold, p + 1, end);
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

bool NeedsGuiHost(const TScriptHost& host) {
  // The whole text at once: a comment or literal may span lines. A script handed over as
  // one text is scanned where it lies.
  const std::vector<std::string>& script = host.sysScript.Script;
  if (script.empty() ? MentionsGuiName(host.sysScript.GivenScriptText())
      : script.size() == 1 ? MentionsGuiName(script.front())
                           : MentionsGuiName(host.sysScript.ScriptText())) {
    return true;
  }
  return std::ranges::any_of(host.IncludedTexts(), [](const std::string& text) { return MentionsGuiName(text); });
}

}  // namespace velmora::host
