#include "update/logic/channel/rfc3339.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nelv::update {
namespace {

TEST(Rfc3339, ParsesInternetDateTimes) {
  struct Case {
    const char* text;
    DateTime expected;
  };
  // The last two fields are nanoseconds and the offset in minutes: .52 becomes 520000000, and
  // -05:30 becomes -(5 * 60 + 30) = -330. Thirteen fraction digits yield the first nine. Second 60
  // is accepted where the time is 23:59 in UTC, which 20:59:60-03:00 is after adding three hours.
  const std::vector<Case> cases = {
      {"2024-05-01T12:30:00Z", {2024, 5, 1, 12, 30, 0, 0, 0}},
      {"2024-05-01t12:30:00z", {2024, 5, 1, 12, 30, 0, 0, 0}},
      {"2024-02-29T00:00:00+03:00", {2024, 2, 29, 0, 0, 0, 0, 180}},
      {"1985-04-12T23:20:50.52Z", {1985, 4, 12, 23, 20, 50, 520000000, 0}},
      {"2024-05-01T12:30:00.123456789-05:30", {2024, 5, 1, 12, 30, 0, 123456789, -330}},
      {"2024-05-01T12:30:00.1234567891234Z", {2024, 5, 1, 12, 30, 0, 123456789, 0}},
      {"2000-02-29T23:59:59-00:00", {2000, 2, 29, 23, 59, 59, 0, 0}},
      {"2016-12-31T23:59:60Z", {2016, 12, 31, 23, 59, 60, 0, 0}},
      {"2016-12-31T20:59:60-03:00", {2016, 12, 31, 20, 59, 60, 0, -180}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(Rfc3339, RejectsOtherForms) {
  // 12:30:60Z fails because a leap second cannot fall there. 1900 is divisible by 100 but not by
  // 400, so unlike 2000 it has no 29 February.
  for (const char* text : {"",
                           "2024-05-01",
                           "2024-05-01 12:30:00Z",
                           "2024-05-01T12:30:00",
                           "2024-05-01T12:30Z",
                           "2024-5-01T12:30:00Z",
                           "2024-13-01T00:00:00Z",
                           "2024-00-01T00:00:00Z",
                           "2023-02-29T00:00:00Z",
                           "1900-02-29T00:00:00Z",
                           "2024-04-31T00:00:00Z",
                           "2024-05-01T24:00:00Z",
                           "2024-05-01T12:60:00Z",
                           "2024-05-01T12:30:60Z",
                           "2024-05-01T12:30:00.Z",
                           "2024-05-01T12:30:00+0300",
                           "2024-05-01T12:30:00+24:00",
                           "2024-05-01T12:30:00Zjunk",
                           " 2024-05-01T12:30:00Z",
                           "Wed, 01 May 2024 12:30:00 GMT"}) {
    auto parsed = parse_rfc3339(text);
    EXPECT_FALSE(parsed) << text;
    // error() may only be read when parsing failed, and the check above does not end the test.
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
  // Offsets count from zero: the date fills positions 0 to 9, so the space stands at 10.
  EXPECT_EQ(parse_rfc3339("2024-05-01 12:30:00Z").error(),
            "expected 'T' between date and time at offset 10");
  EXPECT_EQ(parse_rfc3339("2023-02-29T00:00:00Z").error(),
            "day 29 does not exist in month 2 of 2023");
}

}  // namespace
}  // namespace nelv::update
