#include "host/gui_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/identifier_scan.h"

namespace velmora::host {
namespace {

constexpr std::string_view kGuiOnlyNames[] = {
#include "host/gui_names.inc"
};

// The scan runs over every script before it runs (the whole text of a large one): only an
// identifier that starts like a GUI name and has such a length is folded to upper case,
// hashed and looked up in an open-addressing table of the names.

using scan::kFold;

using scan::kHashSeed;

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
    for (char c : kGuiOnlyNames[index]) hash = scan::HashStep(hash, c);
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

// The identifier (as written, hashed by scan::FoldedHash) is a GUI name.
bool IsGuiName(std::string_view identifier, std::uint32_t hash) {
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

}  // namespace

std::span<const std::string_view> GuiOnlyNames() { return kGuiOnlyNames; }

const GuiNameShapes& GuiOnlyNameShapes() {
  static constexpr GuiNameShapes kShapes = [] {
    GuiNameShapes shapes{{}, kShortest, kLongest};
    for (const std::string_view name : kGuiOnlyNames) scan::AddShape(shapes.bits, name);
    return shapes;
  }();
  return kShapes;
}

bool IsGuiOnlyName(std::string_view identifier) {
  return LooksLikeGuiName(identifier) && IsGuiName(identifier, scan::FoldedHash(identifier));
}

bool IsGuiOnlyName(std::string_view identifier, std::uint32_t hash) {
  return LooksLikeGuiName(identifier) && IsGuiName(identifier, hash);
}

bool MentionsGuiName(std::string_view text) {
  return scan::ForEachIdentifier<scan::NumberLetters::kSkip>(
      text, kShortest, [](std::string_view identifier) { return IsGuiOnlyName(identifier); });
}

bool NeedsGuiHost(const TScriptHost& host) {
  if (const std::optional<bool> seen = host.ScannedGuiName()) return *seen;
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
