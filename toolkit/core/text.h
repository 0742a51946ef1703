// Text helpers of the class layer. Texts are 8-bit strings holding UTF-8; bytes that are
// not well-formed UTF-8 pass through every helper unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::toolkit {

// ---- Comparison -------------------------------------------------------------------------
// All comparisons return a negative number, 0 or a positive number.

// Byte order, case counts.
int CompareStr(std::string_view a, std::string_view b) noexcept;

// ASCII letters compared without case; every other byte by value.
int CompareText(std::string_view a, std::string_view b) noexcept;
bool SameText(std::string_view a, std::string_view b) noexcept;

// UTF-8 aware: characters are compared by their case-folded code point, so "Ärger" equals
// "ärger" and "ΣΟΦΙΑ" equals "σοφια". The order is that of the folded code points, not a
// locale's collation. A byte that is not part of a well-formed sequence counts as a
// character of its own.
int AnsiCompareText(std::string_view a, std::string_view b) noexcept;
bool AnsiSameText(std::string_view a, std::string_view b) noexcept;
int AnsiCompareStr(std::string_view a, std::string_view b) noexcept;

// ---- Case -------------------------------------------------------------------------------

std::string UpperCase(std::string_view s);  // ASCII letters only
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);  // UTF-8 aware; the byte length may change
std::string AnsiLowerCase(std::string_view s);

// ---- Numbers ----------------------------------------------------------------------------
// The platform's text-to-integer conversion: leading blanks and tabs, an optional sign,
// then decimal digits, or "$" and hexadecimal digits. Nothing may follow. Decimal values
// must fit a 32-bit Integer; hexadecimal ones may use all 32 bits ("$FFFFFFFF" is -1).

bool TryStrToInt(std::string_view s, std::int32_t& value) noexcept;
std::int32_t StrToIntDef(std::string_view s, std::int32_t defaultValue) noexcept;
std::int32_t StrToInt(std::string_view s);  // raises EConvertError

std::string IntToStr(std::int64_t value);
// Upper-case hexadecimal, at least `digits` long; negative values as their 32-bit (or
// 64-bit) two's complement.
std::string IntToHex(std::int32_t value, int digits);
std::string IntToHex(std::int64_t value, int digits);

// ---- Short strings ----------------------------------------------------------------------

// The length limit of the short texts of the INI store and its callers.
inline constexpr std::size_t kShortStringLength = 255;

// The first `limit` bytes of s, backed off so that no UTF-8 sequence is cut in two.
std::string_view CutText(std::string_view s, std::size_t limit) noexcept;
inline std::string_view CutToShortString(std::string_view s) noexcept { return CutText(s, kShortStringLength); }

}  // namespace velmora::toolkit
