/*
 * Implements Base64 and password-based Blowfish encryption of texts. bfEncrypt zero-pads the text
 * to whole 8-byte blocks, encrypts each block on its own through ForEachBlock and Base64-encodes
 * the result; bfDecrypt reverses these steps and keeps every decoded byte. Each call builds a
 * fresh Blowfish whose constructor runs the whole key schedule, so calls share no cipher state.
 */
#include "library/encoding.h"

#include <utility>

#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

constexpr std::size_t kBlockBytes = 8;

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's value in the alphabet, or -1.
constexpr std::array<std::int8_t, 256> kBase64Values = [] {
  // Built at compile time: every byte starts at -1 and only the 64 alphabet characters get their
  // index, so "=" and whitespace stay -1 and base64Decode skips them.
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

std::uint32_t LoadLittleEndian(const char* bytes) {
  std::uint32_t value = 0;
  // Byte 3 is shifted in first, so byte 0 ends up least significant: bytes 01 02 03 04 give
  // 0x04030201.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

void StoreLittleEndian(std::uint32_t value, char* bytes) {
  for (int i = 0; i < 4; ++i, value >>= 8) bytes[i] = static_cast<char>(value & 0xFF);
}

// Runs the cipher over data in place, block by block; data's size is a multiple of 8.
template <class Transform>
void ForEachBlock(std::string& data, Transform transform) {
  for (std::size_t at = 0; at < data.size(); at += kBlockBytes) {
    std::uint32_t left = LoadLittleEndian(&data[at]);
    std::uint32_t right = LoadLittleEndian(&data[at + 4]);
    transform(left, right);
    StoreLittleEndian(left, &data[at]);
    StoreLittleEndian(right, &data[at + 4]);
  }
}

// For example, 13 gives (13 + 7) / 8 * 8 = 16; 16 stays 16 and 0 stays 0.
std::size_t RoundUpToBlock(std::size_t size) { return (size + kBlockBytes - 1) / kBlockBytes * kBlockBytes; }

}  // namespace

// ---- Blowfish ------------------------------------------------------------------------------

const std::array<std::uint32_t, Blowfish::kInitialWords>& Blowfish::InitialWords() {
  static constexpr std::array<std::uint32_t, kInitialWords> kWords = {
#include "library/blowfish_pi.inc"
  };
  return kWords;
}

Blowfish::Blowfish(std::string_view key) {
  if (key.empty()) throw toolkit::Exception("Empty passphrase is not allowed in constructor");
  // Passwords that agree on their first 56 bytes give the same cipher.
  if (key.size() > kMaxKeyBytes) key = key.substr(0, kMaxKeyBytes);

  const auto& initial = InitialWords();
  std::size_t next = 0;
  // next runs through the initial words in order, 18 P words and then 4 × 256 S-box words, which
  // is exactly kInitialWords.
  for (std::uint32_t& word : p_) word = initial[next++];
  for (auto& box : s_) {
    for (std::uint32_t& word : box) word = initial[next++];
  }

  // The key bytes, repeated cyclically, most significant first into each P word.
  std::size_t keyAt = 0;
  for (std::uint32_t& word : p_) {
    std::uint32_t keyWord = 0;
    for (int i = 0; i < 4; ++i) {
      // A key shorter than 4 bytes wraps within a word: the key "ab" gives 0x61626162 for every P
      // word.
      keyWord = keyWord << 8 | static_cast<unsigned char>(key[keyAt]);
      keyAt = (keyAt + 1) % key.size();
    }
    word ^= keyWord;
  }
  // The all-zero block, encrypted again and again, replaces the P words and then the S-box
  // entries two at a time.
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  // Each EncryptBlock uses the words replaced so far, so the order (P first, then S-boxes 0 to 3)
  // matters. left and right carry over from one pair to the next, and every array has an even
  // size, so i + 1 stays in range.
  auto refill = [&](auto& words) {
    for (std::size_t i = 0; i < words.size(); i += 2) {
      EncryptBlock(left, right);
      words[i] = left;
      words[i + 1] = right;
    }
  };
  refill(p_);
  for (auto& box : s_) refill(box);
}

std::uint32_t Blowfish::F(std::uint32_t x) const {
  // The top byte of x indexes S-box 0 and the bottom byte S-box 3; the additions wrap modulo 2^32
  // in unsigned arithmetic.
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void Blowfish::EncryptBlock(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  // Two rounds per pass use P[0] to P[15]; P[16] and P[17] then whiten the halves, which are
  // stored swapped.
  for (int round = 0; round < kRounds; round += 2) {
    l ^= p_[round];
    r ^= F(l);
    r ^= p_[round + 1];
    l ^= F(r);
  }
  l ^= p_[kRounds];
  r ^= p_[kRounds + 1];
  left = r;
  right = l;
}

void Blowfish::DecryptBlock(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  // Runs the encryption rounds backwards, P[17] down to P[2] in the loop and then P[1] and P[0],
  // so it undoes EncryptBlock exactly.
  for (int round = kRounds + 1; round > 1; round -= 2) {
    l ^= p_[round];
    r ^= F(l);
    r ^= p_[round - 1];
    l ^= F(r);
  }
  l ^= p_[1];
  r ^= p_[0];
  left = r;
  right = l;
}

// ---- Base64 --------------------------------------------------------------------------------

std::string base64Encode(const std::string& s) {
  std::string text;
  // Three bytes become four characters, and a partial group also takes four: 5 bytes reserve (5 +
  // 2) / 3 * 4 = 8.
  text.reserve((s.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= s.size(); at += 3) {
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 16 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
                          static_cast<unsigned char>(s[at + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) text += kBase64Alphabet[(group >> shift) & 0x3F];
  }
  // One leftover byte gives two characters and "=="; two give three characters and "=". For
  // example, "M" encodes as "TQ==".
  if (std::size_t left = s.size() - at; left > 0) {
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 16;
    if (left == 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
    text += kBase64Alphabet[group >> 18];
    text += kBase64Alphabet[(group >> 12) & 0x3F];
    text += left == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    text += '=';
  }
  return text;
}

std::string base64Decode(const std::string& s) {
  std::string bytes;
  bytes.reserve(s.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : s) {
    int value = kBase64Values[static_cast<unsigned char>(c)];
    if (value < 0) continue;
    // Masking to 24 bits is enough: fewer than 8 bits are ever waiting before the next 6 arrive.
    // count is the number of low bits not yet delivered as a byte.
    bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
    count += 6;
    // A tail of fewer than 8 bits is dropped, which is how the 4 spare bits of "TQ" vanish.
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

// ---- Texts under a password ----------------------------------------------------------------

std::string bfEncrypt(const std::string& str, const std::string& password) {
  // Checked before the cipher is built, so an empty str returns empty even with an empty password.
  if (str.empty()) return {};
  Blowfish cipher(password);
  std::string data = str;
  // The zero bytes filling the last block stay in what bfDecrypt returns.
  data.resize(RoundUpToBlock(data.size()), '\0');
  ForEachBlock(data, [&cipher](std::uint32_t& left, std::uint32_t& right) { cipher.EncryptBlock(left, right); });
  return base64Encode(data);
}

std::string bfDecrypt(const std::string& str, const std::string& password) {
  if (str.empty()) return {};
  // The cipher is built after decoding, so an empty password raises only when str is not empty.
  std::string data = base64Decode(str);
  Blowfish cipher(password);
  std::size_t length = data.size();
  // A decoded length that is not a multiple of 8 is padded for the block loop, and the resize
  // after decryption cuts that padding off again.
  data.resize(RoundUpToBlock(length), '\0');
  ForEachBlock(data, [&cipher](std::uint32_t& left, std::uint32_t& right) { cipher.DecryptBlock(left, right); });
  data.resize(length);
  return data;
}

}  // namespace velmora::library
