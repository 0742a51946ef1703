/*
 * Maps colour names to TColor values through one fixed table searched linearly in both directions,
 * and builds the string conversions on it: a name where the table has one, otherwise a "$"
 * hexadecimal form.
 */
#include "toolkit/core/colors.h"

#include "toolkit/core/text.h"

namespace velmora::toolkit {
namespace {

// Sets the high bit and adds the index, e.g. System(5) is 0x80000005; as a signed TColor every
// such value is negative.
constexpr TColor System(int index) { return static_cast<TColor>(0x80000000u + static_cast<unsigned>(index)); }

constexpr ColorName kColorNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clLtGray", clSilver},
    {"clDkGray", clGray},
    {"clScrollBar", System(0)},
    {"clBackground", System(1)},
    {"clActiveCaption", System(2)},
    {"clInactiveCaption", System(3)},
    {"clMenu", System(4)},
    {"clWindow", System(5)},
    {"clWindowFrame", System(6)},
    {"clMenuText", System(7)},
    {"clWindowText", System(8)},
    {"clCaptionText", System(9)},
    {"clActiveBorder", System(10)},
    {"clInactiveBorder", System(11)},
    {"clAppWorkSpace", System(12)},
    {"clHighlight", System(13)},
    {"clHighlightText", System(14)},
    {"clBtnFace", System(15)},
    {"clBtnShadow", System(16)},
    {"clGrayText", System(17)},
    {"clBtnText", System(18)},
    {"clInactiveCaptionText", System(19)},
    {"clBtnHighlight", System(20)},
    {"cl3DDkShadow", System(21)},
    {"cl3DLight", System(22)},
    {"clInfoText", System(23)},
    {"clInfoBk", System(24)},
    {"clHotLight", System(26)},
    {"clGradientActiveCaption", System(27)},
    {"clGradientInactiveCaption", System(28)},
    {"clMenuHighlight", System(29)},
    {"clMenuBar", System(30)},
};

}  // namespace

// A view over the static table, valid for the whole run.
std::span<const ColorName> ColorNames() noexcept { return kColorNames; }

// Linear scan; ident is left as it was when no entry matches.
bool ColorToIdent(TColor color, std::string& ident) {
  for (const ColorName& entry : kColorNames) {
    if (entry.value == color) {
      ident = entry.name;
      return true;
    }
  }
  return false;
}

bool IdentToColor(std::string_view ident, TColor& color) noexcept {
  // color is left as it was when no name matches.
  for (const ColorName& entry : kColorNames) {
    if (SameText(entry.name, ident)) {
      color = entry.value;
      return true;
    }
  }
  return false;
}

std::string ColorToString(TColor color) {
  std::string ident;
  if (ColorToIdent(color, ident)) return ident;
  std::string text = "$";  // appended, not concatenated: g++ 12 warns falsely on "$" + text
  // e.g. an unnamed 0x123456 becomes "$00123456".
  text += IntToHex(color, 8);
  return text;
}

TColor StringToColor(std::string_view text) {
  // Only read after IdentToColor has set it.
  TColor color;
  if (IdentToColor(text, color)) return color;
  // Text that is no colour name goes to StrToInt, which takes the "$" hexadecimal form as well as
  // decimal.
  return StrToInt(text);
}

}  // namespace velmora::toolkit
