// Which names of a given set a script's text mentions as identifiers, in any case, outside
// comments and string literals. A number's letters count as an identifier here ("1e5"
// mentions E5), so a name the compiler could read is never missed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/identifier_scan.h"

namespace velmora::host {

class MentionedNames {
 public:
  explicit MentionedNames(std::span<const std::string_view> names);

  // Marks the names the text mentions. With guiName, the same pass also tells whether the
  // text names something only the GUI host declares (sets it true, never false).
  void Scan(std::string_view text, bool* guiName = nullptr);
  // Whether a scanned text mentioned the name (written in any case); false for a name not
  // in the set.
  bool Mentioned(std::string_view name) const;

 private:
  // The slot of the name, or of the empty slot where it would go.
  std::size_t Find(std::string_view name, std::uint32_t hash) const;
  bool MayBeName(std::string_view identifier) const;
  // An identifier that may be a name of either set: marks it, or tells a GUI name.
  void Look(std::string_view identifier, bool* guiName);

  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t name = -1;  // index into names_; -1 empty
    bool mentioned = false;
  };
  std::string_view Name(const Slot& slot) const;

  std::string upper_;  // the names in upper case, one after the other
  std::vector<std::pair<std::uint32_t, std::uint32_t>> names_;  // offset and size in upper_
  std::vector<Slot> slots_;
  std::uint64_t first_two_[64] = {};  // the first two characters of the names, as bits
  std::size_t shortest_ = 0;
  std::size_t longest_ = 0;
  // These names and the GUI-only names together: one test rules out most identifiers for both.
  scan::ShapeSet either_ = {};
  std::size_t either_shortest_ = 0;
  std::size_t either_longest_ = 0;
};

}  // namespace velmora::host
