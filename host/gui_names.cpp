#include "host/gui_names.h"

#include <algorithm>
#include <string>

namespace velmora::host {
namespace {

constexpr std::string_view kGuiOnlyNames[] = {
#include "host/gui_names.inc"
};

bool IdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IdentifierPart(char c) { return IdentifierStart(c) || (c >= '0' && c <= '9'); }

bool IsGuiName(std::string_view identifier) {
  std::string upper(identifier);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::binary_search(std::begin(kGuiOnlyNames), std::end(kGuiOnlyNames), std::string_view(upper));
}

// The position after a comment or string literal that starts at i, or i when none does.
std::size_t SkipCommentOrString(std::string_view text, std::size_t i) {
  const auto after = [&](std::string_view close, std::size_t from) {
    const std::size_t end = text.find(close, from);
    return end == std::string_view::npos ? text.size() : end + close.size();
  };
  if (text[i] == '{') return after("}", i + 1);
  if (text.substr(i, 2) == "(*") return after("*)", i + 2);
  if (text.substr(i, 2) == "//") return after("\n", i + 2);
  if (text[i] == '\'') {
    // A doubled quote stands for one inside the literal; the scan simply goes on after it.
    const std::size_t end = text.find_first_of("'\n", i + 1);
    return end == std::string_view::npos ? text.size() : end + 1;
  }
  return i;
}

}  // namespace

std::span<const std::string_view> GuiOnlyNames() { return kGuiOnlyNames; }

bool MentionsGuiName(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t skipped = SkipCommentOrString(text, i);
    if (skipped != i) {
      i = skipped;
    } else if (IdentifierStart(text[i])) {
      const std::size_t start = i;
      while (i < text.size() && IdentifierPart(text[i])) ++i;
      if (IsGuiName(text.substr(start, i - start))) return true;
    } else if ((text[i] >= '0' && text[i] <= '9') || text[i] == '$') {
      // A number ("1e5", "$FF") holds letters but no identifier.
      ++i;
      while (i < text.size() && IdentifierPart(text[i])) ++i;
    } else {
      ++i;
    }
  }
  return false;
}

bool NeedsGuiHost(const TScriptHost& host) {
  // The whole text at once: a comment or literal may span lines.
  if (MentionsGuiName(host.sysScript.ScriptText())) return true;
  return std::ranges::any_of(host.IncludedTexts(), [](const std::string& text) { return MentionsGuiName(text); });
}

}  // namespace velmora::host
