// Script functions for Base64 and for Blowfish encryption of texts under a password.
//
// Encrypted text format (fixed: other programs read and write it):
//   key        the password's bytes, at most the first 56; it must not be empty
//   blocks     the text's bytes in 8-byte blocks, the last one filled up with zero bytes;
//              the length is not stored, so decrypting gives the zero bytes back too
//   cipher     standard 16-round Blowfish on each block alone (no chaining, no IV), each
//              block read as two 32-bit halves in little-endian byte order (bytes 0-3 the
//              left half, byte 0 least significant) and written back the same way
//   text       the cipher bytes in Base64
// This is a light protection: equal blocks give equal cipher blocks, a wrong password is not
// detected, and the text is not protected against change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::library {

// The Blowfish block cipher with its key schedule already run.
class Blowfish {
 public:
  // P-array and S-box words, which start as the hexadecimal digits of pi.
  static constexpr int kRounds = 16;
  static constexpr std::size_t kPWords = kRounds + 2;
  static constexpr std::size_t kSBoxWords = 256;
  static constexpr std::size_t kInitialWords = kPWords + 4 * kSBoxWords;
  static constexpr std::size_t kMaxKeyBytes = 56;

  // Raises Exception "Empty passphrase is not allowed in constructor" for an empty key;
  // bytes after the 56th take no part.
  explicit Blowfish(std::string_view key);

  void EncryptBlock(std::uint32_t& left, std::uint32_t& right) const;
  void DecryptBlock(std::uint32_t& left, std::uint32_t& right) const;

  // The initial P-array followed by the four S-boxes, as the key schedule starts from them.
  static const std::array<std::uint32_t, kInitialWords>& InitialWords();

 private:
  std::uint32_t F(std::uint32_t x) const;

  std::array<std::uint32_t, kPWords> p_;
  std::array<std::array<std::uint32_t, kSBoxWords>, 4> s_;
};

// Base64 with the standard alphabet, "=" padding and no line breaks.
std::string base64Encode(const std::string& s);
// The bytes a Base64 text encodes; characters outside the alphabet (line breaks, blanks,
// padding) are skipped.
std::string base64Decode(const std::string& s);

// The encrypted text format of str under password; an empty str gives an empty text.
std::string bfEncrypt(const std::string& str, const std::string& password);
// Decrypts the encrypted text format: as many bytes as the Base64 text holds, so a text
// from bfEncrypt comes back with its zero padding. An empty str gives an empty text.
std::string bfDecrypt(const std::string& str, const std::string& password);

// The functions with the declarations scripts see them by.
template <class Registrar>
void RegisterEncodingFunctions(Registrar& r) {
  r.Add("function bfEncrypt(str, password: string): string;", &bfEncrypt);
  r.Add("function bfDecrypt(str, password: string): string;", &bfDecrypt);
  r.Add("function base64Encode(const s:string):String;", &base64Encode);
  r.Add("function base64Decode(const s:string):String;", &base64Decode);
}

}  // namespace velmora::library
