// Date and time values as scripts hold them, and their text in the system's formats.
//
// A TDateTime is a double counting days since 1899-12-30 00:00 in local time; its fraction
// is the time of day.
#pragma once

#include <string>

namespace velmora::library {

// The current local moment, to the millisecond.
double CurrentDateTime();

// The system locale's short date, a blank and its long time; the time is left out when the
// value is exactly midnight. Raises EConvertError for a value outside the years 1 to 9999.
std::string DateTimeText(double dateTime);

// The date alone, in the system locale's short date format (same range as DateTimeText).
std::string DateText(double dateTime);

// The time of day alone, in the system locale's long time format (same range as DateTimeText).
std::string TimeText(double dateTime);

}  // namespace velmora::library
