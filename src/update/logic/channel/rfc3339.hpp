#pragma once
// Internet date-time stamps (RFC 3339), as release manifests write "pub_date".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nelv::update {

struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;  // 60 only for a leap second
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC; "Z" and "-00:00" are 0

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Parses the date-time production of RFC 3339 ("T" and "Z" in either case).
// Digits beyond nanoseconds are accepted and dropped.
std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);

}  // namespace nelv::update
