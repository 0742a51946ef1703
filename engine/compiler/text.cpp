/*
 * Replaces the first "%s" in a pattern with the argument. A pattern without "%s" is returned
 * unchanged, and any later "%s" stays as written.
 */
#include "engine/compiler/text.h"

namespace velmora::engine::compiler {

std::string FormatText(std::string_view pattern, std::string_view argument) {
  const std::size_t at = pattern.find("%s");
  if (at == std::string_view::npos) return std::string(pattern);
  std::string out;
  out.reserve(pattern.size() + argument.size());
  out.append(pattern.substr(0, at));
  out.append(argument);
  out.append(pattern.substr(at + 2));
  return out;
}

}  // namespace velmora::engine::compiler
