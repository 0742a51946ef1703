/*
 * Tests the text helpers, each through a table of cases where that helps. Integer parsing uses the
 * platform's syntax: $ for hex, and 32-bit two's complement. Hex and decimal printing are checked
 * too. Case-blind comparison is checked both ASCII-only and across scripts, along with UTF-8 case
 * mapping that leaves stray bytes alone. Cutting to 255 bytes must never split a UTF-8 character.
 */
#include "toolkit/core/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "toolkit/core/exceptions.h"

namespace velmora::toolkit {
namespace {

TEST(TextToInteger, FollowsThePlatformSyntax) {
  struct Case {
    const char* text;
    bool converts;
    std::int32_t value;
  };
  // Leading blanks and tabs are accepted but trailing ones are not. $ starts hex, whose 32 bits
  // read as two's complement, so $FFFFFFFF is -1 and $80000000 is INT_MIN. Anything needing more
  // than 32 bits, such as 2147483648 or $100000000, fails.
  const Case cases[] = {
      {"12", true, 12},          {" 12", true, 12},          {"\t12", true, 12},
      {"+5", true, 5},           {"-5", true, -5},           {"$1F", true, 31},
      {"$1f", true, 31},         {"-$10", true, -16},        {"$FFFFFFFF", true, -1},
      {"$80000000", true, INT_MIN},
      {"2147483647", true, INT_MAX}, {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0},  {"$100000000", false, 0},   {"12 ", false, 0},
      {"", false, 0},            {"$", false, 0},            {"-", false, 0},
      {"- 5", false, 0},         {"0x1F", false, 0},         {"1e3", false, 0},
      {"$G", false, 0},          {"12abc", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The start value only shows in a failure message; the value is checked only when conversion
    // succeeds.
    std::int32_t value = 77;
    EXPECT_EQ(TryStrToInt(c.text, value), c.converts);
    if (c.converts) {
      EXPECT_EQ(value, c.value);
    }
    // StrToIntDef must return the default exactly where TryStrToInt fails.
    EXPECT_EQ(StrToIntDef(c.text, -99), c.converts ? c.value : -99);
  }
}

TEST(TextToInteger, StrToIntRaisesConvertErrorNamingTheText) {
  try {
    StrToInt("abc");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "\"abc\" is an invalid integer");
    EXPECT_EQ(e.ClassName(), "EConvertError");
  }
}

TEST(IntegerToText, HexIsUpperCaseTwosComplementAndPadded) {
  EXPECT_EQ(IntToHex(255, 1), "FF");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The width is a minimum: 32-bit -1 prints all eight digits even when asked for two, and the
  // 64-bit overload prints sixteen.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(std::int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
  // A width of 0 still gives one digit.
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
}

TEST(Comparison, IgnoresCaseAcrossScriptsAndKeepsOtherBytes) {
  struct Case {
    const char* a;
    const char* b;
    int ansi;   // sign of AnsiCompareText
    int ascii;  // sign of CompareText
  };
  // CompareText folds only ASCII letters, so an upper-case non-ASCII letter, whose second byte is
  // lower, sorts first; AnsiCompareText folds them as equal.
  const Case cases[] = {
      {"Hello", "hELLO", 0, 0},
      {"\xC3\x84rger", "\xC3\xA4rger", 0, -1},                      // Ärger / ärger
      {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86", 0, -1},  // ΣΟΦ / σοφ
      {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8", 0, -1},  // ПРИ / при
      {"abc", "ABD", -1, -1},
      {"a", "", 1, 1},
      {"", "", 0, 0},
      {"ab", "abc", -1, -1},
      {"_", "a", -1, -1},
      {"\xFF", "\xFF", 0, 0},             // stray bytes compare as themselves
      {"\xC3", "\xC3\x84", 1, -1},         // a cut sequence is not the letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    int ansi = AnsiCompareText(c.a, c.b);
    EXPECT_EQ((ansi > 0) - (ansi < 0), c.ansi);
    EXPECT_EQ(AnsiSameText(c.a, c.b), c.ansi == 0);
    int ascii = CompareText(c.a, c.b);
    EXPECT_EQ((ascii > 0) - (ascii < 0), c.ascii);
    // Swapping the arguments must flip the sign.
    int reverse = AnsiCompareText(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.ansi);
  }
}

TEST(LetterCase, MapsLettersAndPassesEverythingElse) {
  EXPECT_EQ(AnsiUpperCase("\xC3\xA4\xC3\xB6\xC3\xBC x"), "\xC3\x84\xC3\x96\xC3\x9C X");  // äöü
  EXPECT_EQ(AnsiLowerCase("\xC3\x84\xC3\x96\xC3\x9C X"), "\xC3\xA4\xC3\xB6\xC3\xBC x");
  EXPECT_EQ(AnsiUpperCase("\xC3\xBF"), "\xC5\xB8");            // ÿ to Ÿ: one byte pair becomes another
  EXPECT_EQ(AnsiLowerCase("\xC4\xB0"), "i");                   // İ lowers to i, shorter
  EXPECT_EQ(AnsiUpperCase("i"), "I");                          // and i uppers to plain I
  EXPECT_EQ(AnsiUpperCase("stra\xC3\x9F" "e"), "STRA\xC3\x9F" "E");  // ß has no one-letter upper case
  EXPECT_EQ(AnsiUpperCase("a\xFF\xC3z"), "A\xFF\xC3Z");        // stray bytes stay
  EXPECT_EQ(UpperCase("\xC3\xA4" "a"), "\xC3\xA4" "A");        // ASCII only
}

TEST(ShortStrings, CutAt255BytesWithoutSplittingACharacter) {
  const std::string a254(254, 'a');
  const std::string a253(253, 'a');
  const std::string a252(252, 'a');
  const std::string euro = "\xE2\x82\xAC";
  struct Case {
    std::string text;
    std::size_t kept;
  };
  // The cut falls before a character that would cross byte 255. After 254 bytes, a two-byte letter
  // is dropped and 254 kept. After 253 bytes it ends at 255 and stays. After 253 bytes, a
  // three-byte character is dropped.
  const Case cases[] = {
      {std::string(300, 'x'), 255},
      {std::string(255, 'x'), 255},
      {a254 + "\xC3\xA9" "b", 254},   // é would straddle the cut
      {a253 + "\xC3\xA9" "b", 255},   // é ends exactly at the cut
      {a252 + euro + "b", 255},
      {a253 + euro, 253},
      {a254 + "\xFF\xFF", 255},       // not UTF-8: plain byte cut
      {a254 + "\xC3" "b", 255},
      {a253 + "\x80\x80\x80", 255},   // stray continuation bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(CutToShortString(c.text), std::string_view(c.text).substr(0, c.kept));
  }
}

}  // namespace
}  // namespace velmora::toolkit
