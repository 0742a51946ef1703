// Text helpers of the compiler; the UTF-8 and UTF-16 conversions are the engine's shared ones.
#pragma once

#include <string>
#include <string_view>

#include "engine/common/unicode.h"

namespace velmora::engine::compiler {

// Replaces the first "%s" of pattern by argument (message and exception texts).
std::string FormatText(std::string_view pattern, std::string_view argument);

}  // namespace velmora::engine::compiler
