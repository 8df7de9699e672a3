/*
 * Checks the reading of RFC 3339 dates and the format they are written back in. Parsing gives a
 * date with its offset or an error, and formatting keeps the local time and the offset as they
 * were given.
 */
#include "update/date_time.hpp"

#include <gtest/gtest.h>

namespace quillet::update {
namespace {

TEST(UpdateDate, FormatsParsedRfc3339Dates) {
  // The hour loses its leading zero, the fraction loses trailing zeros but keeps at least one
  // digit, and the offset gains seconds. Digits after the ninth are cut, not rounded. Second 60 is
  // accepted at 23:59 local time, while 12:30:60 is refused further down.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-01T09:05:00Z", "2024-03-01 9:05:00.0 +00:00:00"},
      {"2024-03-01T21:30:15.250+02:00", "2024-03-01 21:30:15.25 +02:00:00"},
      {"2024-03-01t00:00:00.000000001z", "2024-03-01 0:00:00.000000001 +00:00:00"},
      {"2024-03-01 12:00:00-05:30", "2024-03-01 12:00:00.0 -05:30:00"},
      {"2024-02-29T23:59:60.5+23:59", "2024-02-29 23:59:60.5 +23:59:00"},
      {"0001-01-01T00:00:00.1234567891Z", "0001-01-01 0:00:00.123456789 +00:00:00"},
  };
  for (const auto& [text, expected] : cases) {
    const auto date = parseRfc3339(text);
    ASSERT_TRUE(date) << text << ": " << date.error();
    EXPECT_EQ(formatUpdateDate(*date), expected) << text;
  }
}

TEST(UpdateDate, WritesLargeYearsWithASign) {
  OffsetDateTime date;
  // Four digits cannot express this year in the text form, so it is set directly. The remaining
  // fields keep their defaults, the first of January at midnight with no offset.
  date.year = 10000;
  EXPECT_EQ(formatUpdateDate(date), "+10000-01-01 0:00:00.0 +00:00:00");
}

TEST(UpdateDate, RefusesTextsThatAreNotRfc3339) {
  // Besides broken layouts the list holds dates that look right but do not exist, such as 29
  // February 2023, since 2023 is no leap year.
  for (const char* text :
       {"", "2024-03-01", "2024-03-01T09:05:00", "2024-3-01T09:05:00Z", "2023-02-29T00:00:00Z",
        "2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z", "2024-03-01T24:00:00Z",
        "2024-03-01T12:60:00Z", "2024-03-01T12:30:60Z", "2024-03-01T12:00:00.Z",
        "2024-03-01T12:00:00+2:00", "2024-03-01T12:00:00+24:00", "2024-03-01T12:00:00Zjunk",
        "2024-03-01X12:00:00Z", "24-03-01T12:00:00Z"}) {
    EXPECT_FALSE(parseRfc3339(text)) << text;
  }
}

}  // namespace
}  // namespace quillet::update
