/*
 * Exposes the toolkit's date and time routines to scripts, with TDateTime as a double and date and
 * time parts as Word (uint16). The thin wrappers convert between the script's Word parts and the
 * toolkit's int parts and narrow results where needed. DateUtilsTable registers them, including
 * DateToStr only on request. The compile hook declares the table through DeclareWantedTable
 * without a class importer, and the execution hook binds it on the component's exec only when
 * Wanted is false.
 */
#include "engine/imports/dateutils_import.h"

#include "engine/component/script_component.h"
#include "toolkit/core/datetime.h"

namespace velmora::engine::imports {

namespace {

namespace dt = toolkit;

double EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) { return dt::EncodeDate(year, month, day); }

double EncodeTime(std::uint16_t hour, std::uint16_t min, std::uint16_t sec, std::uint16_t msec) {
  return dt::EncodeTime(hour, min, sec, msec);
}

bool TryEncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day, double& date) {
  return dt::TryEncodeDate(year, month, day, date);
}

bool TryEncodeTime(std::uint16_t hour, std::uint16_t min, std::uint16_t sec, std::uint16_t msec, double& time) {
  return dt::TryEncodeTime(hour, min, sec, msec, time);
}

// The toolkit fills int references while the script passes var Word parameters, so the parts go
// through int locals and are then narrowed to 16 bits.
void DecodeDate(double dateTime, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) {
  int y = 0, m = 0, d = 0;
  dt::DecodeDate(dateTime, y, m, d);
  year = static_cast<std::uint16_t>(y);
  month = static_cast<std::uint16_t>(m);
  day = static_cast<std::uint16_t>(d);
}

// Same int-to-Word route as DecodeDate, for hour, minute, second and millisecond.
void DecodeTime(double dateTime, std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec, std::uint16_t& msec) {
  int h = 0, n = 0, s = 0, z = 0;
  dt::DecodeTime(dateTime, h, n, s, z);
  hour = static_cast<std::uint16_t>(h);
  min = static_cast<std::uint16_t>(n);
  sec = static_cast<std::uint16_t>(s);
  msec = static_cast<std::uint16_t>(z);
}

// The toolkit's day number is narrowed to Word for the script's declared return type.
std::uint16_t DayOfWeek(double dateTime) { return static_cast<std::uint16_t>(dt::DayOfWeek(dateTime)); }
double Date() { return dt::Date(); }
double Time() { return dt::Time(); }
double Now() { return dt::Now(); }
// Unix time is whole seconds as Int64 in both directions, so no narrowing happens here.
std::int64_t DateTimeToUnix(double dateTime) { return dt::DateTimeToUnix(dateTime); }
double UnixToDateTime(std::int64_t seconds) { return dt::UnixToDateTime(seconds); }
std::string DateToStr(double dateTime) { return dt::DateToStr(dateTime); }
double StrToDate(std::string_view text) { return dt::StrToDate(text); }
std::string FormatDateTime(std::string_view format, double dateTime) { return dt::FormatDateTime(format, dateTime); }

}  // namespace

// TDateTime is registered first as a named double, so every declaration after it can use the name.
// The dateToStr flag only adds or omits DateToStr; StrToDate and FormatDateTime are always
// present.
ImportTable DateUtilsTable(bool dateToStr) {
  ImportTable table;
  table.NamedType("TDateTime", BaseType::tcDouble);
  table.Function("function EncodeDate(Year, Month, Day: Word): TDateTime;", &EncodeDate);
  table.Function("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;", &EncodeTime);
  table.Function("function TryEncodeDate(Year, Month, Day: Word; var Date: TDateTime): Boolean;", &TryEncodeDate);
  table.Function("function TryEncodeTime(Hour, Min, Sec, MSec: Word; var Time: TDateTime): Boolean;", &TryEncodeTime);
  table.Function("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word);", &DecodeDate);
  table.Function("procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);", &DecodeTime);
  table.Function("function DayOfWeek(const DateTime: TDateTime): Word;", &DayOfWeek);
  table.Function("function Date: TDateTime;", &Date);
  table.Function("function Time: TDateTime;", &Time);
  table.Function("function Now: TDateTime;", &Now);
  table.Function("function DateTimeToUnix(D: TDateTime): Int64;", &DateTimeToUnix);
  table.Function("function UnixToDateTime(U: Int64): TDateTime;", &UnixToDateTime);
  if (dateToStr) table.Function("function DateToStr(D: TDateTime): String;", &DateToStr);
  table.Function("function StrToDate(const s: String): TDateTime;", &StrToDate);
  table.Function("function FormatDateTime(const fmt: String; D: TDateTime): String;", &FormatDateTime);
  return table;
}

// No class importer is passed, since this table declares only functions and a type.
void TPSImport_DateUtils::PluginCompUses(ScriptComponent& sender) {
  DeclareWantedTable(Wanted, sender, [this] { return DateUtilsTable(EnableDateToStr); }, nullptr);
}

// When Wanted is set, nothing is bound here.
void TPSImport_DateUtils::PluginExecUses(ScriptComponent& sender) {
  if (!Wanted) DateUtilsTable(EnableDateToStr).Bind(sender.Exec(), nullptr);
}

}  // namespace velmora::engine::imports
