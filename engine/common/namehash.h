// Name hashing shared by the compiler and the executor.
//
// Every lookup by name (exported procedures and variables, host procedures, special
// imports, attribute handlers, symbols) compares this hash first and the names second.
// The hash is part of the debugger's and loader's observable behaviour, so its formula
// is fixed: start at 0; for each byte rotate left by 7 and add the byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::engine {

constexpr std::uint32_t NameHash(std::string_view name) noexcept {
  std::uint32_t hash = 0;
  for (unsigned char byte : name) {
    hash = ((hash << 7) | (hash >> 25)) + byte;
  }
  return hash;
}

// Names are stored upper-cased, ASCII a to z only: bytes above 127 pass unchanged so that
// UTF-8 names compare byte for byte.
inline std::string UpperName(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace velmora::engine
