/*
 * Finds which names of a fixed set a script's text uses as identifiers, ignoring case. The
 * constructor stores the names folded to upper case and builds an open-addressing hash table of
 * slots with linear probing. It also builds a bitmap of each name's first two characters, length
 * bounds, and a shape set shared with the GUI-only names. Scan filters each identifier by length
 * and shape, and Look then marks the matching slot and asks whether it is a GUI-only name. Marks
 * build up over successive Scans and are never cleared, and Mentioned reads them afterwards.
 */
#include "host/mentioned_names.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "host/gui_names.h"
#include "host/identifier_scan.h"

namespace velmora::host {

namespace {

using scan::FoldedHash;

// A folded character's row or bit in first_two_ ('A'..'Z', '0'..'9' and '_' stay apart).
unsigned Code(char folded) { return static_cast<unsigned char>(folded) & 63u; }

// Only name is folded here: upper already holds folded characters, as upper_ does.
bool SameFolded(std::string_view upper, std::string_view name) {
  return upper.size() == name.size() &&
         std::equal(upper.begin(), upper.end(), name.begin(), [](char u, char c) { return u == scan::Fold(c); });
}

}  // namespace

MentionedNames::MentionedNames(std::span<const std::string_view> names) {
  // A power of two, so the hash can be masked, and at least twice the name count, so some slot
  // always stays empty and Find's probe ends. For example, 20 names give 40 and a table of 64
  // slots.
  slots_.resize(std::bit_ceil(std::max<std::size_t>(names.size() * 2, 16)));
  // With no names, shortest_ stays at the maximum and longest_ at 0, so MayBeName rejects every
  // identifier.
  shortest_ = std::numeric_limits<std::size_t>::max();
  std::size_t total = 0;
  for (const std::string_view name : names) total += name.size();
  upper_.reserve(total);
  for (const std::string_view name : names) {
    if (name.empty()) continue;
    const std::uint32_t hash = FoldedHash(name);
    Slot& slot = slots_[Find(name, hash)];
    // Find compares folded text, so "abc" after "ABC" lands on the same slot and only the first is
    // kept.
    if (slot.name >= 0) continue;  // given twice
    slot = {hash, static_cast<std::int32_t>(names_.size()), false};
    // The offset is taken before the folded characters are appended.
    names_.emplace_back(static_cast<std::uint32_t>(upper_.size()), static_cast<std::uint32_t>(name.size()));
    for (const char c : name) upper_.push_back(scan::Fold(c));
    // Row from the first character, bit from the second, and bit 0 for a one-character name. For
    // example, "AB" sets bit 2 (66 & 63) in row 1 (65 & 63).
    first_two_[Code(scan::Fold(name[0]))] |= std::uint64_t{1} << (name.size() > 1 ? Code(scan::Fold(name[1])) : 0);
    shortest_ = std::min(shortest_, name.size());
    longest_ = std::max(longest_, name.size());
  }
  for (const auto& [offset, size] : names_) scan::AddShape(either_, std::string_view(upper_).substr(offset, size));
  const GuiNameShapes& gui = GuiOnlyNameShapes();
  // Merging the GUI-only shapes lets one MayHaveShape test in Scan serve both sets.
  for (std::size_t word = 0; word < either_.size(); ++word) either_[word] |= gui.bits[word];
  either_shortest_ = std::min(shortest_, gui.shortest);
  either_longest_ = std::max(longest_, gui.longest);
}

std::string_view MentionedNames::Name(const Slot& slot) const {
  const auto [offset, size] = names_[static_cast<std::size_t>(slot.name)];
  return std::string_view(upper_).substr(offset, size);
}

std::size_t MentionedNames::Find(std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  // The stored hash is compared first, so the folded text comparison runs only when the hashes
  // agree.
  while (slots_[at].name >= 0 && !(slots_[at].hash == hash && SameFolded(Name(slots_[at]), name))) {
    at = (at + 1) & mask;
  }
  return at;
}

// Rules out most identifiers of a script by length and first two characters, unhashed.
bool MentionedNames::MayBeName(std::string_view identifier) const {
  if (identifier.size() < shortest_ || identifier.size() > longest_) return false;
  // The same bit choice the constructor made, so a one-character identifier tests bit 0.
  const unsigned second = identifier.size() > 1 ? Code(scan::Fold(identifier[1])) : 0;
  return ((first_two_[Code(scan::Fold(identifier[0]))] >> second) & 1u) != 0;
}

void MentionedNames::Look(std::string_view identifier, bool* guiName) {
  // One hash serves both the slot lookup and the GUI-name lookup.
  const std::uint32_t hash = FoldedHash(identifier);
  if (MayBeName(identifier)) {
    Slot& slot = slots_[Find(identifier, hash)];
    if (slot.name >= 0) slot.mentioned = true;
  }
  // Once the GUI flag is true, further GUI lookups are skipped.
  if (guiName != nullptr && !*guiName && IsGuiOnlyName(identifier, hash)) *guiName = true;
}

void MentionedNames::Scan(std::string_view text, bool* guiName) {
  // With no names and no GUI question, no identifier could matter.
  if (names_.empty() && guiName == nullptr) return;
  // The GUI-only names may be shorter than this set's names, so the lower bound depends on whether
  // GUI names are wanted.
  const std::size_t shortest = guiName != nullptr ? either_shortest_ : shortest_;
  scan::ForEachIdentifier<scan::NumberLetters::kIdentifier>(
      text, shortest, [this, guiName](std::string_view identifier) {
        const std::size_t size = identifier.size();
        if (size < either_shortest_ || size > either_longest_) return false;
        if (scan::MayHaveShape(either_, identifier)) Look(identifier, guiName);
        return false;
      });
}

bool MentionedNames::Mentioned(std::string_view name) const {
  if (names_.empty() || name.empty()) return false;
  const Slot& slot = slots_[Find(name, FoldedHash(name))];
  return slot.name >= 0 && slot.mentioned;
}

}  // namespace velmora::host
