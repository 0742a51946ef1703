/*
 * Checks that CurrentDateTime counts local time in days, with the time of day as the fraction, and
 * that DateTimeText prints a date alone only when the fraction is zero.
 */
#include "library/datetime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

// 1970-01-01 as a TDateTime.
constexpr double kUnixEpoch = 25569.0;

TEST(DateTime, CurrentDateTimeCountsLocalDaysSince1899) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // The local seconds since 1970 (tm_gmtoff added) are turned into days and shifted onto the
  // kUnixEpoch base; for example now = 86400 with a zero offset gives 25569 + 1 = 25570.0.
  double expected = kUnixEpoch + static_cast<double>(now + local.tm_gmtoff) / 86400.0;
  // The three-second tolerance is written as a fraction of a day, which leaves room for the clock
  // to tick between the two readings.
  EXPECT_NEAR(CurrentDateTime(), expected, 3.0 / 86400.0);
}

TEST(DateTime, TextLeavesTheTimeOutOnlyAtExactMidnight) {
  const double day = 36526.0;  // 2000-01-01
  std::string date = DateTimeText(day);
  EXPECT_FALSE(date.empty());
  // Fractions from one second up to nearly a whole day must each add a space and a time after the
  // same date text.
  for (double time : {0.5, 1.0 / 86400.0, 0.999}) {
    std::string text = DateTimeText(day + time);
    ASSERT_GT(text.size(), date.size() + 1);
    EXPECT_EQ(text.substr(0, date.size() + 1), date + " ");
  }
  EXPECT_NE(DateTimeText(day + 1.0), date);
  // Day counts of plus or minus 1e9 cannot be converted, and each must throw EConvertError rather
  // than return text.
  EXPECT_THROW(DateTimeText(1e9), toolkit::EConvertError);
  EXPECT_THROW(DateTimeText(-1e9), toolkit::EConvertError);
}

}  // namespace
}  // namespace velmora::library
