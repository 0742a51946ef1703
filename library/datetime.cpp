/*
 * Converts between TDateTime day counts and the calendar: CurrentDateTime builds a value from the
 * local clock, and MomentOf splits a value into the tm fields that strftime_l formats in the
 * environment's locale. The three text functions differ only in which locale formats they use.
 */
#include "library/datetime.h"

#include <locale.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>

#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::int64_t kMillisecondsPerDay = 86400000;
// Day 0 of a TDateTime; 1900-01-01 is day 2.
constexpr sys_days kEpoch = sys_days{std::chrono::year{1899} / 12 / 30};
// TDateTime values of 0001-01-01 and 9999-12-31.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;

// The user's formats come from the environment's locale, as every other program shows them;
// without a usable one the C locale's formats serve.
locale_t SystemLocale() {
  // Created once, on first use, and kept for the program's life.
  static const locale_t locale = [] {
    locale_t chosen = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    return chosen != nullptr ? chosen : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

std::string Format(const char* format, const tm& fields) {
  char buffer[128];
  // strftime_l returns 0 when the text does not fit the buffer, so the result is then empty.
  std::size_t length = strftime_l(buffer, sizeof buffer, format, &fields, SystemLocale());
  return std::string(buffer, length);
}

// The calendar fields of a value, and its time of day in milliseconds.
struct Moment {
  tm fields{};
  std::int64_t milliseconds = 0;
};

Moment MomentOf(double dateTime) {
  // The upper bound lies one day past kLastDay and is exclusive, so every time on the last day is
  // accepted.
  if (!std::isfinite(dateTime) || dateTime < kFirstDay || dateTime >= kLastDay + 1) {
    throw toolkit::EConvertError("Invalid date/time value");
  }
  // The whole days give the date; the fraction, also for a negative value, the time.
  double whole = std::trunc(dateTime);
  Moment moment;
  // Example: -1.25 gives whole -1, 1899-12-29, and fraction 0.25, 06:00, because the absolute
  // fraction is used.
  moment.milliseconds = static_cast<std::int64_t>(std::llround(std::fabs(dateTime - whole) * kMillisecondsPerDay));
  // A fraction within half a millisecond of a whole day rounds to 86400000; the clamp keeps it at
  // 23:59:59.999 on the same date.
  if (moment.milliseconds >= kMillisecondsPerDay) moment.milliseconds = kMillisecondsPerDay - 1;

  sys_days day = kEpoch + days{static_cast<std::int64_t>(whole)};
  year_month_day date{day};
  tm& fields = moment.fields;
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  // c_encoding counts Sunday as 0, as tm_wday does.
  fields.tm_wday = static_cast<int>(std::chrono::weekday{day}.c_encoding());
  fields.tm_yday = static_cast<int>((day - sys_days{date.year() / 1 / 1}).count());
  fields.tm_hour = static_cast<int>(moment.milliseconds / 3600000);
  fields.tm_min = static_cast<int>(moment.milliseconds / 60000 % 60);
  fields.tm_sec = static_cast<int>(moment.milliseconds / 1000 % 60);
  fields.tm_isdst = -1;
  return moment;
}

}  // namespace

double CurrentDateTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // Example: 1900-01-01 at 12:00 gives day 2 plus 0.5, so 2.5.
  auto date = sys_days{std::chrono::year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
  std::int64_t milliseconds = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * std::int64_t{1000} +
                              now.tv_nsec / 1000000;
  return static_cast<double>((date - kEpoch).count()) +
         static_cast<double>(milliseconds) / static_cast<double>(kMillisecondsPerDay);
}

std::string DateTimeText(double dateTime) {
  const Moment moment = MomentOf(dateTime);
  std::string text = Format("%x", moment.fields);
  if (moment.milliseconds != 0) {
    text += ' ';
    text += Format("%X", moment.fields);
  }
  return text;
}

std::string DateText(double dateTime) { return Format("%x", MomentOf(dateTime).fields); }

std::string TimeText(double dateTime) { return Format("%X", MomentOf(dateTime).fields); }

}  // namespace velmora::library
