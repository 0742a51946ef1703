// Base64 and Blowfish decoding of arbitrary text, and the round trips that must hold:
// decode(encode(x)) == x, and decrypting an encryption gives the text and its zero padding.
// Input: one byte for the password length, the password, then the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/encoding.h"
#include "toolkit/core/exceptions.h"

using velmora::library::base64Decode;
using velmora::library::base64Encode;
using velmora::library::bfDecrypt;
using velmora::library::bfEncrypt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 16 * 1024) return 0;
  const std::size_t passwordLength = std::min<std::size_t>(data[0] % 64, size - 1);
  const std::string password(reinterpret_cast<const char*>(data + 1), passwordLength);
  const std::string text(reinterpret_cast<const char*>(data + 1 + passwordLength), size - 1 - passwordLength);

  const std::string decoded = base64Decode(text);
  if (base64Decode(base64Encode(text)) != text) __builtin_trap();
  if (base64Decode(base64Encode(decoded)) != decoded) __builtin_trap();

  try {
    (void)bfDecrypt(text, password);
    const std::string cipher = bfEncrypt(text, password);
    const std::string plain = bfDecrypt(cipher, password);
    if (plain.size() != (text.size() + 7) / 8 * 8 || plain.compare(0, text.size(), text) != 0) __builtin_trap();
    for (std::size_t i = text.size(); i < plain.size(); ++i) {
      if (plain[i] != '\0') __builtin_trap();
    }
  } catch (const velmora::toolkit::Exception&) {
    if (!password.empty()) __builtin_trap();  // only an empty password may raise
  }
  return 0;
}
