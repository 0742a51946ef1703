// Colour values and their names, as plain data: the INI store writes colours by name and
// the GUI layer maps the same values onto its own colours.
//
// A colour is a 32-bit value laid out as $00BBGGRR (blue in the high byte, red in the low
// one). Values with the high bit set name a system colour by index ($80000000 plus the
// index, the usual COLOR_ numbering); the GUI layer resolves them from its palette.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora::toolkit {

using TColor = std::int32_t;

struct ColorName {
  std::string_view name;
  TColor value;
};

// Every named colour. Where two names share a value the first one listed is the one
// ColorToIdent gives (clGray before clDkGray, clSilver before clLtGray).
std::span<const ColorName> ColorNames() noexcept;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor kSystemColorBase = static_cast<TColor>(0x80000000u);

// The name of a colour, or false when it has none.
bool ColorToIdent(TColor color, std::string& ident);
// The colour of a name, compared without case, or false when the name is unknown.
bool IdentToColor(std::string_view ident, TColor& color) noexcept;
// The name when there is one, else "$" and the value as 8 hexadecimal digits.
std::string ColorToString(TColor color);
// A colour name, or a number in the platform's integer syntax ("$" for hexadecimal);
// anything else raises EConvertError.
TColor StringToColor(std::string_view text);

}  // namespace velmora::toolkit
