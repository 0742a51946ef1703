// Conversions between the engine's 8-bit texts (UTF-8) and its 16-bit texts (UTF-16),
// shared by the compiler (wide literals and constants) and the executor (wide strings,
// variants).
#pragma once

#include <string>
#include <string_view>

namespace velmora::engine {

// Invalid UTF-8 bytes convert one to one, as Latin-1, so no byte is ever lost.
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates convert to U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace velmora::engine
