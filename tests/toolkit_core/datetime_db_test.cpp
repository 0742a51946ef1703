// Dates and times on TDateTime, and the data-set classes as plain objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "toolkit/core/datetime.h"
#include "toolkit/core/db.h"

namespace velmora::toolkit {
namespace {

// The locale's formats are read once, at first use: these tests expect the C locale's.
const bool kCLocale = (setenv("LC_ALL", "C", 1), true);

// Day numbers count from 1899-12-30 as zero, and days before it are negative, down to -693593 for
// 0001-01-01. The last accepted day, 9999-12-31, is 2958465.
TEST(DateTime, EncodesAndDecodesAroundTheEpochAndRefusesWhatDoesNotExist) {
  struct Case {
    int year, month, day;
    double value;
  };
  const Case cases[] = {{1899, 12, 30, 0},  {1900, 1, 1, 2},      {2000, 2, 29, 36585},
                        {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1899, 12, 29, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value) << c.year << "-" << c.month << "-" << c.day;
    int y = 0, m = 0, d = 0;
    DecodeDate(c.value, y, m, d);
    // Packing the date into one number checks all three parts at once and prints a readable date
    // on failure: 2000-02-29 becomes 20000229.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day);
  }
  TDateTime ignored = 0;
  // 1900 is divisible by 100 but not by 400, so it has no February 29th; year 0 lies below the
  // range, which starts at year 1.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, ignored));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, ignored));
  EXPECT_FALSE(TryEncodeTime(12, 60, 0, 0, ignored));
  // The throwing forms raise EConvertError for the same kinds of input that make the Try forms
  // return false.
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  int y = 0, m = 0, d = 0;
  // NaN and the day after 9999-12-31 are both outside the range, and decoding them raises.
  EXPECT_THROW(DecodeDate(NAN, y, m, d), EConvertError);
  EXPECT_THROW(DecodeDate(2958466, y, m, d), EConvertError);
}

TEST(DateTime, TimesOfNegativeValuesCountFromMidnightToo) {
  int h = 0, n = 0, s = 0, ms = 0;
  // The time of day is taken from the fraction's absolute value: 0.25 of a day is six hours, so
  // -1.25 gives 06:00, not 18:00.
  DecodeTime(-1.25, h, n, s, ms);  // 1899-12-29 06:00
  EXPECT_EQ(h, 6);
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  // The last millisecond of a day must decode as 23:59:59.999 and not round up into the next day.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
  // DayOfWeek counts Sunday as 1.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);  // a Sunday
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1) + EncodeTime(0, 0, 1, 0)), 1);
  // -86400 seconds is exactly one day before 1970-01-01.
  EXPECT_EQ(UnixToDateTime(-86400), EncodeDate(1969, 12, 31));
}

TEST(DateTime, FormatsWithTheSpecifiers) {
  // The single-digit month, day, hour, minute and second show where padded and unpadded specifiers
  // differ, and 65 milliseconds shows zzz padding to three digits.
  const TDateTime value = EncodeDate(2007, 3, 4) + EncodeTime(9, 8, 7, 65);
  struct Case {
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2007-03-04 09:08:07.065"},
      {"d/m/yy h:n:s z", "4/3/07 9:8:7 65"},
      {"hh:mm", "09:08"},  // m right after h is the minute
      {"dddd mmmm", "Sunday March"},
      {"ddd mmm", "Sun Mar"},
      {"h am/pm A/P", "9 am A"},
      {"'yyyy' \"hh\" yyyy", "yyyy hh 2007"},
      {"ddddd", "03/04/07"},  // the C locale's short date
      {"tt", "09:08:07"},
      {"c", "03/04/07 09:08:07"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, value), c.text) << c.format;
  // A value without a time fraction formats with "c" as the date alone.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2007, 3, 4)), "03/04/07");
}

TEST(DateTime, ReadsDatesInTheLocalesOrder) {
  // The C locale orders dates month/day/year, so 03/04/2007 is March 4th.
  EXPECT_EQ(StrToDate("03/04/2007"), EncodeDate(2007, 3, 4));
  EXPECT_EQ(StrToDate(DateToStr(EncodeDate(1999, 12, 31))), EncodeDate(1999, 12, 31));
  // Each bad case fails a different check: empty text, an extra part, a month of 31, letters, a
  // missing part, and a part too large.
  for (const char* bad : {"", "3/4/2007/1", "31/31/2007", "a/b/c", "3/", "12345/1/1"}) {
    EXPECT_THROW(StrToDate(bad), EConvertError) << bad;
  }
}

// ---------------------------------------------------------------------------------------

TEST(Fields, KeepTheirValuesInTheirOwnForm) {
  struct Case {
    std::unique_ptr<TField> field;
    TVariant written;
    const char* text;
  };
  // Each field converts what is written to its own kind before storing it. The integer 12 becomes
  // text, "yes" becomes a true boolean, and 1.6 rounds to 2 in the large-integer field.
  Case cases[] = {
      {std::make_unique<TStringField>(), std::int64_t{12}, "12"},
      {std::make_unique<TIntegerField>(), std::string("-7"), "-7"},
      {std::make_unique<TFloatField>(), std::string("2.5"), "2.5"},
      {std::make_unique<TBooleanField>(), std::string("yes"), "True"},
      {std::make_unique<TLargeintField>(), 1.6, "2"},
      {std::make_unique<TDateField>(), EncodeDate(2007, 3, 4), "03/04/07"},
      {std::make_unique<TBlobField>(), std::string("\x01\x02", 2), "\x01\x02"},
  };
  for (Case& c : cases) {
    c.field->SetValue(c.written);
    EXPECT_EQ(c.field->AsString(), c.text) << c.field->ClassName();
    // Clear makes the field null, and a null field of any kind reads as empty text.
    c.field->Clear();
    EXPECT_TRUE(c.field->IsNull());
    EXPECT_EQ(c.field->AsString(), "");
  }
  TIntegerField number;
  EXPECT_THROW(number.SetAsString("twelve"), EConvertError);
  TSmallintField small;
  // A value outside the smallint's range raises EDatabaseError, while text that is not a number
  // raises EConvertError.
  EXPECT_THROW(small.SetAsInteger(40000), EDatabaseError);
  TStringField text;
  // A size of 3 cuts longer text to its first three characters without raising.
  text.SetSize(3);
  text.SetAsString("abcdef");
  EXPECT_EQ(text.AsString(), "abc");
  text.SetReadOnly(true);
  EXPECT_THROW(text.SetAsString("x"), EDatabaseError);
}

TEST(Fields, AFieldListFreesItsFieldsAndAFreedFieldLeavesIt) {
  auto* fields = new TFields;
  auto* a = new TIntegerField;
  a->SetFieldName("A");
  auto* b = new TStringField;
  b->SetFieldName("B");
  fields->Add(a);
  fields->Add(b);
  // Adding a field to the list hands it to the list, which frees it when the list is deleted.
  EXPECT_TRUE(a->FreedByOwner());
  EXPECT_EQ(a->Index(), 0);
  EXPECT_EQ(fields->FieldByName("b"), b);
  EXPECT_THROW(fields->FieldByName("c"), EDatabaseError);
  EXPECT_THROW(fields->CheckFieldNames("A;C"), EDatabaseError);
  // Deleting a field on its own takes it out of its list, so the count drops to one.
  delete a;
  EXPECT_EQ(fields->Count(), 1);
  // The address is taken before the list is freed, so it can be checked afterwards without
  // touching the freed object.
  const void* b_ref = static_cast<TObject*>(b);
  delete fields;
  EXPECT_FALSE(TObject::IsLiveObject(b_ref));
}

TEST(Definitions, NamedItemsAreUniqueAndMakeFieldsOfTheirType) {
  TFieldDefs defs;
  defs.Add("id", TFieldType::ftInteger, 0, true);
  defs.Add("when", TFieldType::ftDateTime, 0, false);
  // Definition names compare without case, so "ID" clashes with "id".
  EXPECT_THROW(defs.Add("ID", TFieldType::ftString, 10, false), EDatabaseError);
  EXPECT_EQ(defs.Count(), 2);
  // Find ignores case, but the created field keeps the definition's spelling. No owner is passed,
  // so the unique_ptr frees the field.
  std::unique_ptr<TField> field(defs.Find("WHEN")->CreateField(nullptr));
  EXPECT_EQ(field->ClassName(), "TDateTimeField");
  EXPECT_EQ(field->FieldName(), "when");
  EXPECT_THROW(defs.Find("none"), EDatabaseError);
  TFieldDef* child = defs.Items(0)->AddChild();
  EXPECT_EQ(child->ParentDef(), defs.Items(0));
  TIndexDefs indexes;
  indexes.Add("primary", "id", ixPrimary | ixUnique);
  indexes.Add("names", "Last;First", ixCaseInsensitive);
  // With the second argument true, an index whose leading fields match is accepted, so LAST finds
  // the index on Last;First. "Las" is only part of a field name and finds none.
  EXPECT_EQ(indexes.GetIndexForFields("LAST", true)->Name(), "names");
  EXPECT_EQ(indexes.GetIndexForFields("Las", true), nullptr);
  EXPECT_EQ(indexes.FindIndexForFields("ID")->Name(), "primary");
  // Unlike the partial lookup above, FindIndexForFields does not accept Last alone for the index
  // on Last;First, and it raises.
  EXPECT_THROW(indexes.FindIndexForFields("Last"), EDatabaseError);
}

TEST(Params, ParseSqlReplacesMarkersOutsideQuotes) {
  struct Case {
    const char* sql;
    const char* parsed;
    int created;
  };
  // Markers inside single or double quotes stay as text. A doubled colon leaves one colon and
  // makes no parameter, and a colon followed by a blank is not a marker.
  const Case cases[] = {
      {"select * from t where a = :a and b=:b_2", "select * from t where a = ? and b=?", 2},
      {"update t set s = ':not' where x = \":no\" and y = :a", "update t set s = ':not' where x = \":no\" and y = ?", 1},
      {"select a::int, :a from t", "select a:int, ? from t", 1},
      {"no markers: here", "no markers: here", 0},
  };
  for (const Case& c : cases) {
    TParams params;
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.parsed) << c.sql;
    EXPECT_EQ(params.Count(), c.created) << c.sql;
  }
  TParams params;
  // A parameter of unknown type takes its type from the first value set: SetAsInteger makes it
  // ftInteger.
  params.CreateParam(TFieldType::ftUnknown, "a", 1);
  params.ParamByName("A")->SetAsInteger(5);
  EXPECT_EQ(params.Items(0)->DataType(), TFieldType::ftInteger);
  TParams copy;
  copy.CreateParam(TFieldType::ftUnknown, "a", 1);
  // AssignValues copies the values into the parameter with the same name, after which the two
  // lists compare equal.
  copy.AssignValues(&params);
  EXPECT_TRUE(copy.IsEqual(&params));
  EXPECT_THROW(params.ParamByName("b"), EDatabaseError);
}

TEST(DataSet, EveryOperationSaysThereIsNoDataSource) {
  try {
    // Unsupported raises on every call, with a message naming the class and the operation.
    TDataSet::Unsupported("Open");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "TDataSet.Open: a data set needs a concrete data source, and scripts have none");
  }
}

}  // namespace
}  // namespace velmora::toolkit
