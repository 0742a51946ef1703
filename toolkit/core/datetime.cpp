/*
 * Converts between TDateTime values (day counts with the time of day as the fraction), calendar
 * fields, the clock, Unix seconds and locale-formatted text. Split is the single way from a
 * TDateTime to fields: it checks the range, separates the whole days from the fraction and yields
 * a Moment, which DecodeDate, DecodeTime, DayOfWeek and the text functions all read.
 * Moment::Fields turns a Moment into a tm for strftime_l. Info and Strftime share one locale,
 * created on first use and kept for the life of the process. StrToDate and FormatDateTime work out
 * the date order and the separators from that locale's D_FMT and T_FMT strings on every call.
 */
#include "toolkit/core/datetime.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "toolkit/core/exceptions.h"

namespace velmora::toolkit {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Day zero of every TDateTime. A value's whole part is added to this day, so 1.0 is 1899-12-31 and
// -1.0 is 1899-12-29.
constexpr sys_days kEpoch = sys_days{std::chrono::year{1899} / 12 / 30};
constexpr double kFirstDay = -693593;  // 0001-01-01
// Split accepts values below kLastDay + 1, so any time of day on this last date still passes.
constexpr double kLastDay = 2958465;   // 9999-12-31

// The user's formats and names come from the environment's locale; without a usable one
// the C locale's serve.
locale_t SystemLocale() {
  // Function-local static, initialised on the first call and never freed, so every later Info and
  // Strftime call reuses the same locale_t.
  static const locale_t locale = [] {
    // The empty name makes newlocale take the locale from the environment's locale variables. If
    // that fails, the C locale is used instead.
    locale_t chosen = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    return chosen != nullptr ? chosen : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

// nl_langinfo_l returns a pointer into locale data that a later call may overwrite, so the text is
// copied into a std::string at once.
std::string Info(nl_item item) { return nl_langinfo_l(item, SystemLocale()); }

std::string Strftime(const std::string& format, const tm& fields) {
  char buffer[256];
  // strftime_l returns 0 when the result does not fit in the 256 bytes, so an overlong result
  // comes back as an empty string.
  const std::size_t length = strftime_l(buffer, sizeof buffer, format.c_str(), &fields, SystemLocale());
  return std::string(buffer, length);
}

// The first character of a locale format that is not part of a % directive.
char Separator(const std::string& format, char fallback) {
  // Each '%' also skips the character after it. In "%d.%m.%Y" the loop passes over 'd' and returns
  // '.', while "%F" has no other character and yields the fallback.
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%') {
      ++i;
      continue;
    }
    return format[i];
  }
  return fallback;
}

// A value split into calendar fields and the time of day in milliseconds.
struct Moment {
  // weekday counts from 0 for Sunday and yearday from 0 for January 1, matching tm_wday and
  // tm_yday.
  int year = 0, month = 0, day = 0, weekday = 0, yearday = 0;
  int hour = 0, minute = 0, second = 0, msec = 0;
  tm Fields() const {
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_wday = weekday;
    fields.tm_yday = yearday;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // -1 leaves daylight saving time unspecified for strftime.
    fields.tm_isdst = -1;
    return fields;
  }
};

Moment Split(TDateTime value) {
  // isfinite catches NaN and the infinities, which would otherwise slip through the comparisons
  // because NaN compares false with everything.
  if (!std::isfinite(value) || value < kFirstDay || value >= kLastDay + 1) {
    throw EConvertError("Invalid date/time value");
  }
  // The whole days give the date; the fraction, also of a negative value, the time.
  const double whole = std::trunc(value);
  std::int64_t ms = std::llround(std::fabs(value - whole) * MSecsPerDay);
  // Rounding can reach a full day; for example a fraction of 0.9999999999 rounds to 86400000. That
  // case is clamped to 23:59:59.999 so the time never spills into the next date.
  if (ms >= MSecsPerDay) ms = MSecsPerDay - 1;
  const sys_days day = kEpoch + days{static_cast<std::int64_t>(whole)};
  // The chrono civil calendar converts the day count into year, month and day, proleptic Gregorian
  // throughout.
  const year_month_day date{day};
  Moment m;
  m.year = static_cast<int>(date.year());
  m.month = static_cast<int>(static_cast<unsigned>(date.month()));
  m.day = static_cast<int>(static_cast<unsigned>(date.day()));
  m.weekday = static_cast<int>(std::chrono::weekday{day}.c_encoding());
  m.yearday = static_cast<int>((day - sys_days{date.year() / 1 / 1}).count());
  // A trace with ms = 45296789: 12 hours, 754 % 60 = 34 minutes, 45296 % 60 = 56 seconds and 789
  // ms, which is 12:34:56.789.
  m.hour = static_cast<int>(ms / 3600000);
  m.minute = static_cast<int>(ms / 60000 % 60);
  m.second = static_cast<int>(ms / 1000 % 60);
  m.msec = static_cast<int>(ms % 1000);
  return m;
}

// Whether text starts with word (lower case letters), ignoring the case of text.
bool StartsNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    // OR-ing 0x20 folds ASCII capitals to lower case and leaves '/' unchanged, so "AM/PM" and
    // "A/p" match the lower-case words.
    if ((text[k] | 0x20) != word[k]) return false;
  }
  return true;
}

std::string TwoDigits(int value) {
  std::string text;
  // Pads only values below 10: 7 becomes "07" and 123 stays "123".
  if (value < 10) text.push_back('0');
  text += std::to_string(value);
  return text;
}

std::string ShortTimeFormat() {
  // The long time format without its seconds.
  std::string format = Info(T_FMT);
  const std::size_t seconds = format.find("%S");
  if (seconds != std::string::npos) {
    // The character just before %S goes with it unless that character is a '%'. For example
    // "%H:%M:%S" loses ":%S" and becomes "%H:%M".
    const std::size_t start = seconds > 0 && format[seconds - 1] != '%' ? seconds - 1 : seconds;
    format.erase(start, seconds + 2 - start);
  }
  return format;
}

// The locale's order of day, month and year: a permutation of "DMY".
std::string DateOrder() {
  std::string order;
  const std::string format = Info(D_FMT);
  // i + 1 < size keeps the format[++i] read inside the string.
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    const char directive = format[++i];
    const char part = directive == 'd' || directive == 'e' ? 'D' : directive == 'm' ? 'M'
                      : directive == 'y' || directive == 'Y' ? 'Y' : '\0';
    // Each part counts once. "%d.%m.%Y" gives "DMY" and "%m/%d/%y" gives "MDY".
    if (part != '\0' && order.find(part) == std::string::npos) order.push_back(part);
    // %F is the ISO year-month-day form, so it decides the whole order.
    if (directive == 'F') order = "YMD";
  }
  // A format from which three distinct parts cannot be read falls back to month-day-year.
  return order.size() == 3 ? order : "MDY";
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  // The year range is checked before the chrono types are built. ymd.ok() then rejects days past
  // the month's end, such as 2023-02-29 or April 31.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return false;
  // Days since the 1899-12-30 epoch: 1900-01-01 gives 2.0.
  date = static_cast<double>((sys_days{ymd} - kEpoch).count());
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
  // Only the fraction of a day: 12:00:00.000 is 43200000 / 86400000 = 0.5.
  time = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime date = 0;
  // TryEncodeDate leaves date untouched on failure, so the 0 here is never returned.
  if (!TryEncodeDate(year, month, day, date)) throw EConvertError("Invalid argument to date encode");
  return date;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime time = 0;
  if (!TryEncodeTime(hour, min, sec, msec, time)) throw EConvertError("Invalid argument to time encode");
  return time;
}

void DecodeDate(TDateTime dateTime, int& year, int& month, int& day) {
  const Moment m = Split(dateTime);
  year = m.year;
  month = m.month;
  day = m.day;
}

void DecodeTime(TDateTime dateTime, int& hour, int& min, int& sec, int& msec) {
  const Moment m = Split(dateTime);
  hour = m.hour;
  min = m.minute;
  sec = m.second;
  msec = m.msec;
}

// c_encoding numbers the days 0 (Sunday) to 6, and adding 1 gives the 1 to 7 range.
int DayOfWeek(TDateTime dateTime) { return Split(dateTime).weekday + 1; }

TDateTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  // The value is built from local broken-down time rather than from tv_sec, so it is local
  // wall-clock time. The milliseconds come from tv_nsec, truncated.
  localtime_r(&now.tv_sec, &local);
  const auto date = sys_days{std::chrono::year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
  const std::int64_t ms =
      ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * std::int64_t{1000} + now.tv_nsec / 1000000;
  return static_cast<double>((date - kEpoch).count()) + static_cast<double>(ms) / MSecsPerDay;
}

// For the current moment the value is positive, so trunc drops the time of day and leaves
// midnight.
TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  const TDateTime now = Now();
  return now - std::trunc(now);
}

std::int64_t DateTimeToUnix(TDateTime dateTime) {
  // Subtracts the TDateTime of 1970-01-01 and scales days to seconds, rounding to the nearest
  // second: 25569.5 gives 43200.
  return static_cast<std::int64_t>(std::llround((dateTime - UnixDateDelta) * SecsPerDay));
}

TDateTime UnixToDateTime(std::int64_t seconds) { return static_cast<double>(seconds) / SecsPerDay + UnixDateDelta; }

std::string DateToStr(TDateTime dateTime) { return Strftime("%x", Split(dateTime).Fields()); }

TDateTime StrToDate(std::string_view text) {
  // The lambda is declared to return TDateTime so that `return invalid();` type-checks, but it
  // always throws.
  const auto invalid = [&]() -> TDateTime { throw EConvertError("'" + std::string(text) + "' is not a valid date"); };
  // Besides the locale's own separator, '/', '-' and '.' are always accepted.
  const char separator = Separator(Info(D_FMT), '/');
  std::vector<int> parts;
  std::vector<int> digit_counts;
  std::size_t i = 0;
  const auto blank = [&](char c) { return c == ' ' || c == '\t'; };
  while (i < text.size() && blank(text[i])) ++i;
  // Each part is a run of one to four digits. After it may come blanks, then at most one
  // separator, which must be followed by another number; blanks alone also separate parts, as in
  // "5 3 2024".
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') return invalid();
    int value = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // More than four digits is rejected, which also keeps value within 9999.
      if (++digits > 4) return invalid();
      value = value * 10 + (text[i++] - '0');
    }
    parts.push_back(value);
    digit_counts.push_back(digits);
    const std::size_t before = i;
    while (i < text.size() && blank(text[i])) ++i;
    if (i < text.size() && (text[i] == separator || text[i] == '/' || text[i] == '-' || text[i] == '.')) {
      ++i;
      while (i < text.size() && blank(text[i])) ++i;
      // A trailing separator, as in "5/3/", has nothing after it and is rejected.
      if (i == text.size()) return invalid();
    } else if (i < text.size() && i == before) {
      // A character that is neither a digit, a blank nor a separator right after the digits, as in
      // "5x3", is rejected here. One after blanks fails the digit test at the top of the loop.
      return invalid();
    }
  }
  if (parts.size() < 2 || parts.size() > 3) return invalid();
  const std::string order = DateOrder();
  int year = 0;
  int month = 0;
  int day = 0;
  // Starts at 4 so that a year the loop never assigns does not enter the two-digit window below.
  int year_digits = 4;
  std::size_t next = 0;
  for (char part : order) {
    // With two parts the year slot is skipped. Under "DMY", "5.3" reads as day 5, month 3.
    if (part == 'Y' && parts.size() == 2) continue;  // this year
    const int value = parts[next];
    const int digits = digit_counts[next++];
    if (part == 'Y') {
      year = value;
      year_digits = digits;
    } else if (part == 'M') {
      month = value;
    } else {
      day = value;
    }
  }
  int this_year = 0;
  int ignored_month = 0;
  int ignored_day = 0;
  DecodeDate(Now(), this_year, ignored_month, ignored_day);
  if (parts.size() == 2) {
    year = this_year;
  } else if (year_digits <= 2) {
    // Within 50 years of now.
    year += this_year / 100 * 100;
    if (year > this_year + 49) year -= 100;
    if (year < this_year - 50) year += 100;
  }
  TDateTime date = 0;
  // Impossible combinations, such as month 13, April 31 or year 0, end here with the same message.
  if (!TryEncodeDate(year, month, day, date)) return invalid();
  return date;
}

std::string FormatDateTime(std::string_view format, TDateTime dateTime) {
  const Moment m = Split(dateTime);
  const tm fields = m.Fields();
  const char date_separator = Separator(Info(D_FMT), '/');
  const char time_separator = Separator(Info(T_FMT), ':');
  // With a 12-hour marker anywhere in the format, hours count 1 to 12.
  bool twelve_hours = false;
  // This scans ahead of the main loop, so an "h" written before the marker, as in "h:nn am/pm",
  // already uses the 12-hour value.
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    const std::string_view rest = format.substr(i);
    if (StartsNoCase(rest, "am/pm") || StartsNoCase(rest, "a/p") || StartsNoCase(rest, "ampm")) twelve_hours = true;
  }
  // 0 becomes 12, 12 stays 12 and 13 becomes 1.
  const int hour = twelve_hours ? (m.hour % 12 == 0 ? 12 : m.hour % 12) : m.hour;

  std::string out;
  // Set only by h and cleared by d, m, y, n and s; literals such as ':' leave it alone. This is
  // why the m in "hh:mm" means minutes, while in "dd.mm" it means the month.
  bool after_hour = false;
  std::size_t i = 0;
  const auto run = [&](char letter) {
    std::size_t count = 0;
    while (i + count < format.size() && (format[i + count] | 0x20) == letter) ++count;
    return count;
  };
  while (i < format.size()) {
    const char c = format[i];
    const char lower = static_cast<char>(c | 0x20);
    const std::string_view rest = format.substr(i);
    const auto starts = [&](std::string_view word) { return StartsNoCase(rest, word); };
    if (c == '\'' || c == '"') {
      // Quote marks are dropped and the text between them is copied as is. An unclosed quote
      // copies the rest of the format.
      const std::size_t close = format.find(c, i + 1);
      const std::size_t end = close == std::string_view::npos ? format.size() : close;
      out.append(format.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? format.size() : close + 1;
      continue;
    }
    // The markers are matched before the letter switch so that the whole word is consumed and its
    // letters are not read as format letters.
    if (starts("am/pm")) {
      // Only the first letter decides the case: "AM/PM" and "Am/pm" write "AM" or "PM", and
      // "am/PM" writes "am" or "pm".
      const bool upper = c == 'A';
      std::string marker = m.hour < 12 ? "am" : "pm";
      if (upper) marker = m.hour < 12 ? "AM" : "PM";
      out += marker;
      i += 5;
      continue;
    }
    if (starts("a/p")) {
      const char marker = m.hour < 12 ? 'a' : 'p';
      out.push_back(c == 'A' ? static_cast<char>(marker - 32) : marker);
      i += 3;
      continue;
    }
    if (starts("ampm")) {
      out += Info(m.hour < 12 ? AM_STR : PM_STR);
      i += 4;
      continue;
    }
    switch (lower) {
      case 'd': {
        // Capped at 6, so "ddddddd" writes the long date and then a day number from the seventh d.
        const std::size_t count = std::min<std::size_t>(run('d'), 6);
        i += count;
        if (count == 1) out += std::to_string(m.day);
        if (count == 2) out += TwoDigits(m.day);
        if (count == 3) out += Strftime("%a", fields);
        if (count == 4) out += Strftime("%A", fields);
        if (count == 5) out += Strftime("%x", fields);
        if (count == 6) out += Strftime("%A, %x", fields);
        after_hour = false;
        continue;
      }
      case 'm': {
        const std::size_t count = std::min<std::size_t>(run('m'), 4);
        i += count;
        // Three or four m's are always month names, even after an hour.
        if (after_hour && count <= 2) {
          out += count == 1 ? std::to_string(m.minute) : TwoDigits(m.minute);
        } else {
          if (count == 1) out += std::to_string(m.month);
          if (count == 2) out += TwoDigits(m.month);
          if (count == 3) out += Strftime("%b", fields);
          if (count == 4) out += Strftime("%B", fields);
        }
        after_hour = false;
        continue;
      }
      case 'y': {
        const std::size_t count = run('y');
        i += count;
        // "y" and "yy" give two digits of year % 100; three or more give the full year without
        // padding.
        out += count <= 2 ? TwoDigits(m.year % 100) : std::to_string(m.year);
        after_hour = false;
        continue;
      }
      case 'h': case 'n': case 's': {
        // One letter: the number as it is; two or more: two digits.
        const std::size_t count = run(lower);
        i += count;
        const int value = lower == 'h' ? hour : lower == 'n' ? m.minute : m.second;
        out += count == 1 ? std::to_string(value) : TwoDigits(value);
        after_hour = lower == 'h';
        continue;
      }
      case 'z': {
        const std::size_t count = run('z');
        i += count;
        if (count >= 3) {
          const std::string digits = std::to_string(m.msec);
          // Three or more z's pad to three digits (7 becomes "007"). One or two write the number
          // as it is.
          out += std::string(3 - digits.size(), '0') + digits;
        } else {
          out += std::to_string(m.msec);
        }
        continue;
      }
      case 't': {
        const std::size_t count = std::min<std::size_t>(run('t'), 2);
        i += count;
        // A single t uses the locale time format without seconds; "tt" uses the full %X. The run
        // is capped at 2, so "ttt" writes the long time and then the short time.
        out += Strftime(count == 1 ? ShortTimeFormat() : "%X", fields);
        continue;
      }
      case 'c':
        ++i;
        out += Strftime("%x", fields);
        // The long time is added only when the time of day is not exactly midnight.
        if (m.hour != 0 || m.minute != 0 || m.second != 0 || m.msec != 0) {
          out += ' ';
          out += Strftime("%X", fields);
        }
        continue;
      default:
        break;
    }
    // Every unquoted '/' and ':' becomes the locale's separator. Quoting keeps the character
    // itself.
    if (c == '/') {
      out.push_back(date_separator);
    } else if (c == ':') {
      out.push_back(time_separator);
    } else {
      out.push_back(c);
    }
    ++i;
  }
  return out;
}

}  // namespace velmora::toolkit
