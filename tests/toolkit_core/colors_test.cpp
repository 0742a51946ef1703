/*
 * Checks that colour values and their text convert both ways. A value with a name prints as its
 * first name, and any other value prints as a dollar sign and eight hex digits. Every name in the
 * table is also looked up again. This shows that no two names differ only in case and that each
 * name gives back its own value.
 */
#include "toolkit/core/colors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "toolkit/core/exceptions.h"
#include "toolkit/core/text.h"

namespace velmora::toolkit {
namespace {

TEST(Colors, ToStringUsesTheFirstNameElseEightHexDigits) {
  struct Case {
    TColor color;
    const char* text;
  };
  // Silver and gray are written as plain numbers to show that a numeric value with a name still
  // prints as that name. -1 has no name, so it prints as all eight digits of its two's complement.
  const Case cases[] = {
      {clRed, "clRed"},         {clBlack, "clBlack"},    {0xC0C0C0, "clSilver"},
      {0x808080, "clGray"},     {clNone, "clNone"},      {kSystemColorBase + 5, "clWindow"},
      {0x123456, "$00123456"},  {-1, "$FFFFFFFF"},       {0x0000FE, "$000000FE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ColorToString(c.color), c.text);
    EXPECT_EQ(StringToColor(c.text), c.color);
  }
}

TEST(Colors, FromStringTakesNamesWithoutCaseAndNumbers) {
  EXPECT_EQ(StringToColor("CLRED"), clRed);
  // clLtGray is a second name for the value that prints as clSilver, so only the reading direction
  // can be checked.
  EXPECT_EQ(StringToColor("clLtGray"), clSilver);
  EXPECT_EQ(StringToColor("255"), 255);
  EXPECT_EQ(StringToColor("$FF0000"), clBlue);
  EXPECT_THROW(StringToColor("blue"), EConvertError);
  EXPECT_THROW(StringToColor(""), EConvertError);
}

TEST(Colors, EveryNameIsDistinctAndFindsItsValue) {
  std::set<std::string> seen;
  for (const ColorName& entry : ColorNames()) {
    SCOPED_TRACE(std::string(entry.name));
    // Names are folded to lower case because StringToColor ignores case, so two names differing
    // only in case could not both be found.
    EXPECT_TRUE(seen.insert(LowerCase(entry.name)).second);
    TColor color = 0;
    ASSERT_TRUE(IdentToColor(entry.name, color));
    EXPECT_EQ(color, entry.value);
  }
}

}  // namespace
}  // namespace velmora::toolkit
