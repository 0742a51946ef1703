// The URL functions and the text helpers scripts feed with outside text: splitting,
// percent-decoding (the encoding must round-trip), case-insensitive replacement, SubStr.
// Input: a control byte, then up to three texts separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "library/strings.h"

using namespace velmora::library;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 16 * 1024) return 0;
  const std::uint8_t control = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string parts[3];
  for (std::string& part : parts) {
    const std::size_t nul = rest.find('\0');
    part = std::string(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  const std::string& text = parts[0];

  std::string proto, user, pass, host, port, path;
  strParseURL(text, proto, user, pass, host, port, path);
  // Every part is a piece of the URL, apart from the scheme the parser may supply.
  for (const std::string* piece : {&user, &pass, &host, &port, &path}) {
    if (piece->size() > text.size()) __builtin_trap();
  }

  (void)strUrlDecode(text);
  const bool pluses = (control & 1) != 0;
  if (strUrlDecode(strUrlEncode(text, pluses)) != text) __builtin_trap();

  (void)strReplaceAll(text, parts[1], parts[2]);
  if (parts[1].empty() && strReplaceAll(text, parts[1], parts[2]) != text) __builtin_trap();

  const auto start = static_cast<std::int32_t>(static_cast<std::int8_t>(control)) * 3;
  const std::string sub = SubStr(text, start, start + static_cast<std::int32_t>(parts[1].size()));
  if (sub.size() > text.size()) __builtin_trap();
  (void)strStripChar(text, static_cast<char>(control));
  return 0;
}
