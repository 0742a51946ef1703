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
// works a byte at a time through tables: each identifier is folded to upper case and
// hashed as it is read, then looked up in an open-addressing table of the names.

// Identifier characters folded to upper case; 0 for every other byte.
constexpr std::array<char, 256> kFold = [] {
  std::array<char, 256> fold{};
  for (int c = 'A'; c <= 'Z'; ++c) fold[static_cast<std::size_t>(c)] = static_cast<char>(c);
  for (int c = 'a'; c <= 'z'; ++c) fold[static_cast<std::size_t>(c)] = static_cast<char>(c - 'a' + 'A');
  for (int c = '0'; c <= '9'; ++c) fold[static_cast<std::size_t>(c)] = static_cast<char>(c);
  fold['_'] = '_';
  return fold;
}();

constexpr std::uint32_t Step(std::uint32_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
}
constexpr std::uint32_t kHashSeed = 2166136261u;

constexpr std::size_t kMaxNameLength = [] {
  std::size_t longest = 0;
  for (std::string_view name : kGuiOnlyNames) longest = std::max(longest, name.size());
  return longest;
}();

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

// The name folded into `upper` (its length `length`, its hash `hash`) is a GUI name.
bool IsGuiName(const char* upper, std::size_t length, std::uint32_t hash) {
  for (std::size_t slot = hash & (kSlots - 1); kTable[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
    const std::string_view name = kGuiOnlyNames[kTable[slot] - 1];
    if (name.size() == length && std::memcmp(name.data(), upper, length) == 0) return true;
  }
  return false;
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
  char upper[kMaxNameLength];
  while (p < end) {
    const char c = *p;
    if (c == '{') {
      p = After(p + 1, end, '}');
    } else if (c == '(' && p + 1 < end && p[1] == '*') {
      const std::string_view rest(p + 2, static_cast<std::size_t>(end - p - 2));
      const std::size_t close = rest.find("*)");
      p = close == std::string_view::npos ? end : p + 2 + close + 2;
    } else if (c == '/' && p + 1 < end && p[1] == '/') {
      p = After(p + 2, end, '\n');
    } else if (c == '\'') {
      // A doubled quote stands for one inside the literal; the scan simply goes on after it.
      ++p;
      while (p < end && *p != '\'' && *p != '\n') ++p;
      if (p < end) ++p;
    } else if ((c >= '0' && c <= '9') || c == '$') {
      // A number ("1e5", "$FF") holds letters but no identifier.
      ++p;
      while (p < end && kFold[static_cast<unsigned char>(*p)] != 0) ++p;
    } else if (kFold[static_cast<unsigned char>(c)] != 0) {
      std::uint32_t hash = kHashSeed;
      std::size_t length = 0;
      char folded;
      while (p < end && (folded = kFold[static_cast<unsigned char>(*p)]) != 0) {
        if (length < kMaxNameLength) upper[length] = folded;
        hash = Step(hash, folded);
        ++length;
        ++p;
      }
      if (length <= kMaxNameLength && IsGuiName(upper, length, hash)) return true;
    } else {
      ++p;
    }
  }
  return false;
}

bool NeedsGuiHost(const TScriptHost& host) {
  // The whole text at once: a comment or literal may span lines. A script handed over as
  // one text is scanned where it lies.
  const std::vector<std::string>& script = host.sysScript.Script;
  if (script.size() == 1 ? MentionsGuiName(script.front()) : MentionsGuiName(host.sysScript.ScriptText())) return true;
  return std::ranges::any_of(host.IncludedTexts(), [](const std::string& text) { return MentionsGuiName(text); });
}

}  // namespace velmora::host
