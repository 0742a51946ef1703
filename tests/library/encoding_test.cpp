/*
 * Tests Blowfish and the script functions built on it: bfEncrypt and bfDecrypt, and base64Encode
 * and base64Decode. Blowfish is checked in two ways. Its initial words are recomputed as the
 * hexadecimal digits of pi with fixed-point arithmetic in 32-bit words. Its block encryption is
 * compared with known-answer vectors through EncryptBigEndian. The text functions are then shown
 * to be block-by-block Blowfish on zero-padded text, with each 4-byte half little-endian and the
 * result in Base64. Only the first 56 password bytes count, and an empty password is refused once
 * there is text to process.
 */
#include "library/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/library/recording_registrar.h"
#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

using testing::RecordingRegistrar;

// Turns each pair of hex digits into one byte, so "4EF9" gives 0x4E then 0xF9; the i + 1 < size
// test leaves out a final odd digit.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Uses upper-case digits so that results compare directly with the upper-case vector tables.
std::string ToHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (char c : bytes) {
    // The high nibble comes first, so the byte 0x4E gives "4E".
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

// The usual presentation of a Blowfish block: two big-endian halves.
std::string EncryptBigEndian(const std::string& keyHex, const std::string& plainHex) {
  std::string plain = FromHex(plainHex);
  auto half = [&plain](int at) {
    std::uint32_t value = 0;
    // Packs bytes at to at + 3 with the most significant first, so the bytes 01 23 45 67 become
    // 0x01234567.
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(plain[at + i]);
    return value;
  };
  std::uint32_t left = half(0);
  std::uint32_t right = half(4);
  // Builds a fresh key schedule for each call; EncryptBlock replaces left and right in place.
  Blowfish(FromHex(keyHex)).EncryptBlock(left, right);
  std::string cipher;
  for (std::uint32_t value : {left, right}) {
    // Writes each word back with the most significant byte first, which mirrors how half reads it.
    for (int shift = 24; shift >= 0; shift -= 8) cipher += static_cast<char>((value >> shift) & 0xFF);
  }
  return ToHex(cipher);
}

// Each 4-byte half of every 8-byte block reversed: the standard byte order turned into the
// little-endian order of the encrypted text format, and back.
std::string ReverseHalves(std::string bytes) {
  // Reverses each whole 4-byte group in place, so the bytes 01 23 45 67 89 AB CD EF become 67 45
  // 23 01 EF CD AB 89; a last group shorter than 4 bytes stays as it is.
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
  return bytes;
}

TEST(EncodingFunctions, TableDeclaresEachFunctionWithItsSignature) {
  RecordingRegistrar registrar;
  RegisterEncodingFunctions(registrar);
  testing::ExpectFaithfulTable(registrar, {"bfEncrypt", "bfDecrypt", "base64Encode", "base64Decode"});
}

// ---- Blowfish against its definition -------------------------------------------------------

// A fixed-point number in 32-bit words: word 0 the integer part, the rest the fraction.
using Fixed = std::vector<std::uint32_t>;

// Long division from the most significant word down, where each remainder carries into the next
// word; [1, 0] / 5 gives [0, 0x33333333]. The remainder left after the last word is dropped, so
// results are truncated.
void Divide(Fixed& number, std::uint32_t divisor) {
  std::uint64_t remainder = 0;
  for (std::uint32_t& word : number) {
    std::uint64_t current = remainder << 32 | word;
    word = static_cast<std::uint32_t>(current / divisor);
    remainder = current % divisor;
  }
}

// Works from the least significant word up. For a subtraction the signed value can go negative,
// and the arithmetic shift then gives a borrow of -1; for an addition the carry is 0 or 1.
void AddOrSubtract(Fixed& sum, const Fixed& term, bool subtract) {
  std::int64_t carry = 0;
  for (std::size_t i = sum.size(); i-- > 0;) {
    std::int64_t value = static_cast<std::int64_t>(sum[i]) + (subtract ? -1 : 1) * static_cast<std::int64_t>(term[i]) + carry;
    carry = value >> 32;
    sum[i] = static_cast<std::uint32_t>(value & 0xFFFFFFFF);
  }
}

// Multiplies by a 32-bit factor from the least significant word up. Any carry out of word 0 is
// dropped, so the integer part must stay below 2^32, as it does for 16 arctan(1/5).
void Multiply(Fixed& number, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::size_t i = number.size(); i-- > 0;) {
    std::uint64_t value = static_cast<std::uint64_t>(number[i]) * factor + carry;
    number[i] = static_cast<std::uint32_t>(value);
    carry = value >> 32;
  }
}

// arctan(1/x) = 1/x - 1/(3x^3) + 1/(5x^5) - ...
Fixed ArctanOfInverse(std::uint32_t x, std::size_t words) {
  // Word 0 starts at 1, so that one division gives power = 1/x.
  Fixed power(words, 0);
  power[0] = 1;
  Divide(power, x);
  Fixed sum = power;
  for (std::uint32_t k = 1;; ++k) {
    // Each step divides by x*x, so term k is x^-(2k+1) / (2k+1); for x = 239, x*x = 57121, which
    // fits the 32-bit divisor.
    Divide(power, x * x);
    Fixed term = power;
    Divide(term, 2 * k + 1);
    // The loop ends when a term truncates to zero at this precision, since every later term is
    // smaller still.
    if (std::all_of(term.begin(), term.end(), [](std::uint32_t w) { return w == 0; })) return sum;
    // Odd k is subtracted and even k is added, as the series alternates.
    AddOrSubtract(sum, term, k % 2 == 1);
  }
}

TEST(Blowfish, InitialWordsAreTheHexadecimalDigitsOfPi) {
  // pi = 16 arctan(1/5) - 4 arctan(1/239), with guard words for the rounding of each term.
  const std::size_t words = 1 + Blowfish::kInitialWords + 8;
  Fixed pi = ArctanOfInverse(5, words);
  Multiply(pi, 16);
  Fixed second = ArctanOfInverse(239, words);
  Multiply(second, 4);
  AddOrSubtract(pi, second, true);
  // The integer part must be exactly 3 before the fraction words are compared.
  ASSERT_EQ(pi[0], 3u);
  const auto& initial = Blowfish::InitialWords();
  // Table word i is compared with fraction word i + 1, because word 0 holds the integer part.
  for (std::size_t i = 0; i < initial.size(); ++i) ASSERT_EQ(initial[i], pi[i + 1]) << "word " << i;
}

TEST(Blowfish, MatchesThePublishedKnownAnswerVectors) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Vector vectors[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
      {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
      {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
      {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
      {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
      {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
      {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
      {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
      {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
      {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
      {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
      {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
      {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
      {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
      {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
      {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
      {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
      {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
      {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
      {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
      {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
      {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
  };
  // Each row is key, plaintext and expected ciphertext in big-endian hex, and a mismatch reports
  // its key.
  for (const Vector& v : vectors) EXPECT_EQ(EncryptBigEndian(v.key, v.plain), v.cipher) << "key " << v.key;
}

TEST(Blowfish, MatchesThePublishedVariableKeyLengthVectors) {
  // The first n bytes of one key, n = 1 to 24, each encrypting the same block.
  const std::string key = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
  const char* ciphers[] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
      "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
      "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
      "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
  };
  for (std::size_t n = 1; n <= 24; ++n) {
    // Key n is the first 2n hex digits, that is n bytes, and its cipher is at index n - 1.
    EXPECT_EQ(EncryptBigEndian(key.substr(0, 2 * n), "FEDCBA9876543210"), ciphers[n - 1]) << n << " key bytes";
  }
}

TEST(Blowfish, DecryptUndoesEncrypt) {
  Blowfish cipher("a password");
  for (std::uint32_t seed : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    std::uint32_t left = seed;
    // The right half is derived from the seed so that the halves differ in each case; the checks
    // below recompute the same expression.
    std::uint32_t right = ~seed * 2654435761u;
    cipher.EncryptBlock(left, right);
    // Encryption must change at least one of the two halves.
    EXPECT_FALSE(left == seed && right == ~seed * 2654435761u);
    // Decryption with the same key schedule must restore both halves exactly.
    cipher.DecryptBlock(left, right);
    EXPECT_EQ(left, seed);
    EXPECT_EQ(right, ~seed * 2654435761u);
  }
}

// ---- The encrypted text format -------------------------------------------------------------

TEST(EncodingFunctions, EncryptedTextIsLittleEndianBlowfishInBase64) {
  // A standard vector with each half's bytes reversed on the way in and out: what any
  // standard Blowfish gives for one block, in this format's byte order.
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } vectors[] = {
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
  };
  for (const auto& v : vectors) {
    // The plaintext is reordered into this format's little-endian halves, and the expected text is
    // the standard cipher block reordered the same way and then put into Base64.
    std::string plain = ReverseHalves(FromHex(v.plain));
    std::string expected = base64Encode(ReverseHalves(FromHex(v.cipher)));
    EXPECT_EQ(bfEncrypt(plain, FromHex(v.key)), expected);
    // The round trip is exact because an 8-byte plaintext needs no padding.
    EXPECT_EQ(bfDecrypt(expected, FromHex(v.key)), plain);
  }
  // Blocks are encrypted alone: equal blocks give equal cipher blocks.
  std::string twice = base64Decode(bfEncrypt("12345678" "12345678", "pw"));
  // Equal cipher blocks show that no value carries from one block into the next.
  EXPECT_EQ(twice.substr(0, 8), twice.substr(8));
}

TEST(EncodingFunctions, TextsAreZeroPaddedToWholeBlocks) {
  EXPECT_EQ(bfEncrypt("", "pw"), "");
  EXPECT_EQ(bfEncrypt("", ""), "");  // no password needed for nothing
  EXPECT_EQ(bfDecrypt("", ""), "");

  std::string eight = bfEncrypt("12345678", "pw");
  // One 8-byte block is three Base64 groups: 12 characters, the last 4-character group ending in a
  // single '='.
  EXPECT_EQ(eight.size(), 12u);
  EXPECT_EQ(eight.back(), '=');
  // Nine bytes are padded to 16, and 16 bytes encode as 6 groups, which is 24 characters.
  EXPECT_EQ(bfEncrypt("123456789", "pw").size(), 24u);

  // "abc" is padded with five zero bytes, and decryption returns all eight bytes; the padding is
  // not removed.
  EXPECT_EQ(bfDecrypt(bfEncrypt("abc", "pw"), "pw"), std::string("abc\0\0\0\0\0", 8));
  EXPECT_EQ(bfDecrypt(bfEncrypt("12345678", "pw"), "pw"), "12345678");
  std::string binary("\0\x01\xFF\0zero bytes stay\0", 20);
  // Zero bytes inside the text survive; only the first 20 bytes are compared, since padding to 24
  // follows.
  EXPECT_EQ(bfDecrypt(bfEncrypt(binary, "pw"), "pw").substr(0, binary.size()), binary);
  // A wrong password is not detected; it just gives other bytes.
  EXPECT_NE(bfDecrypt(bfEncrypt("12345678", "pw"), "other"), "12345678");
}

TEST(EncodingFunctions, OnlyTheFirst56PasswordBytesCount) {
  std::string password(56, 'k');
  // Bytes after the 56th make no difference to the result.
  EXPECT_EQ(bfEncrypt("some text", password + "1234"), bfEncrypt("some text", password));
  // Changing the 56th byte does change the result, so that byte still counts.
  EXPECT_NE(bfEncrypt("some text", password.substr(0, 55) + "x"), bfEncrypt("some text", password));
}

TEST(EncodingFunctions, EmptyPasswordIsARunTimeError) {
  for (auto call : {&bfEncrypt, &bfDecrypt}) {
    try {
      // Non-empty Base64 text with an empty password; both functions must throw a
      // toolkit::Exception whose message is exactly the one below.
      call("QUJDREVGR0g=", "");
      ADD_FAILURE() << "no error";
    } catch (const toolkit::Exception& error) {
      EXPECT_EQ(error.Message(), "Empty passphrase is not allowed in constructor");
    }
  }
}

// ---- Base64 --------------------------------------------------------------------------------

TEST(EncodingFunctions, Base64OfTheStandardExamples) {
  // Each pair must map both ways; the last pair covers bytes above 0x7F and a zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64Encode(bytes), text);
    EXPECT_EQ(base64Decode(text), bytes);
  }
}

TEST(EncodingFunctions, Base64DecodingSkipsStrayCharacters) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  std::string text = base64Encode(bytes);
  // Encoding never adds line breaks, even for the 344 characters of 256 bytes.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(base64Decode(text), bytes);

  std::string broken;
  // Splits the text into lines of 76 characters ending in CrLf, and the decoder must skip the line
  // breaks.
  for (std::size_t at = 0; at < text.size(); at += 76) broken += text.substr(at, 76) + "\r\n";
  EXPECT_EQ(base64Decode(broken), bytes);
  // Spaces, a tab and '!' are skipped like line breaks.
  EXPECT_EQ(base64Decode(" Zm9v\tYmFy !"), "foobar");
  // Extra padding characters after the data change nothing.
  EXPECT_EQ(base64Decode("Zm9vYmFy===="), "foobar");
  EXPECT_EQ(base64Decode("Z"), "");  // six bits make no byte
  // Text with no Base64 characters at all decodes to an empty string.
  EXPECT_EQ(base64Decode("#*?"), "");
}

}  // namespace
}  // namespace velmora::library
