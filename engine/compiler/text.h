// Conversions between the engine's 8-bit texts (UTF-8) and 16-bit texts (UTF-16).
#pragma once

#include <string>
#include <string_view>

namespace velmora::engine::compiler {

// Invalid UTF-8 bytes convert one to one, as Latin-1, so no byte is ever lost.
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates convert to U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Replaces the first "%s" of pattern by argument (message and exception texts).
std::string FormatText(std::string_view pattern, std::string_view argument);

}  // namespace velmora::engine::compiler
