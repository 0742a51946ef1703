// Dates and times as the class layer holds them: a TDateTime is a double counting days
// since 1899-12-30 00:00 (local time), its fraction the time of day. Texts use the system
// locale's formats, names and separators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::toolkit {

using TDateTime = double;

inline constexpr std::int32_t SecsPerDay = 86400;
inline constexpr std::int32_t MSecsPerDay = 86400000;
// Days from 0001-01-01 to 1899-12-30.
inline constexpr std::int32_t DateDelta = 693594;
// TDateTime of 1970-01-01.
inline constexpr double UnixDateDelta = 25569;

// EConvertError for a date that does not exist or a year outside 1 to 9999.
TDateTime EncodeDate(int year, int month, int day);
// EConvertError for an hour above 23, a minute or second above 59, a millisecond above 999.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
// EConvertError for a value outside the years 1 to 9999 (and for NaN or infinity).
void DecodeDate(TDateTime dateTime, int& year, int& month, int& day);
void DecodeTime(TDateTime dateTime, int& hour, int& min, int& sec, int& msec);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(TDateTime dateTime);

// The current local moment, its date (midnight) and its time of day.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Seconds since 1970-01-01 00:00, rounded, and back; no time zone is applied.
std::int64_t DateTimeToUnix(TDateTime dateTime);
TDateTime UnixToDateTime(std::int64_t seconds);

// The date in the locale's short date format.
std::string DateToStr(TDateTime dateTime);
// Reads a date written in the locale's day, month and year order, the parts separated by
// the locale's date separator, "/", "-", "." or blanks; a two-digit year is taken within
// 50 years of now, a missing year is this year. EConvertError "'%s' is not a valid date".
TDateTime StrToDate(std::string_view text);

// The value written as the format says:
//   d dd ddd dddd    day, two-digit day, short and long day name
//   ddddd dddddd     the locale's short and long date
//   m mm mmm mmmm    month (minutes right after h or hh), two digits, short and long name
//   yy yyyy          year in two and four digits
//   h hh n nn s ss   hour, minute, second; z zzz milliseconds
//   t tt             the locale's short and long time; c the short date and long time
//   am/pm a/p ampm   12-hour clock with the marker
//   / :              the locale's date and time separators
//   'text' "text"    literally; any other character stands for itself
// Letters ignore case, except that am/pm and a/p write the marker in the case given.
std::string FormatDateTime(std::string_view format, TDateTime dateTime);

}  // namespace velmora::toolkit
