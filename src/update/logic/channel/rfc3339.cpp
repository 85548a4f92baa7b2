#include "update/logic/channel/rfc3339.hpp"

#include <optional>

namespace nelv::update {
namespace {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::size_t offset() const { return at_; }
  bool at_end() const { return at_ == text_.size(); }
  std::optional<char> peek() const {
    return at_end() ? std::nullopt : std::optional<char>(text_[at_]);
  }
  void skip() { ++at_; }

  // Exactly `digits` decimal digits, within [low, high].
  std::expected<int, std::string> number(int digits, int low, int high, std::string_view what) {
    int value = 0;
    for (int i = 0; i < digits; ++i) {
      if (at_end() || text_[at_] < '0' || text_[at_] > '9') {
        return std::unexpected("expected " + std::to_string(digits) + " digits for the " +
                               std::string(what) + " at offset " + std::to_string(at_ - i));
      }
      value = value * 10 + (text_[at_++] - '0');
    }
    if (value < low || value > high) {
      return std::unexpected("the " + std::string(what) + ' ' + std::to_string(value) +
                             " is out of range");
    }
    return value;
  }

  std::expected<void, std::string> expect(std::string_view accepted, std::string_view what) {
    if (at_end() || accepted.find(text_[at_]) == std::string_view::npos) {
      return std::unexpected("expected " + std::string(what) + " at offset " + std::to_string(at_));
    }
    ++at_;
    return {};
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::expected<DateTime, std::string> parse_rfc3339(std::string_view text) {
  Reader in(text);
  DateTime t;
  auto fail = [](std::string message) { return std::unexpected(std::move(message)); };

  auto year = in.number(4, 0, 9999, "year");
  if (!year) return fail(year.error());
  if (auto ok = in.expect("-", "'-' after the year"); !ok) return fail(ok.error());
  auto month = in.number(2, 1, 12, "month");
  if (!month) return fail(month.error());
  if (auto ok = in.expect("-", "'-' after the month"); !ok) return fail(ok.error());
  auto day = in.number(2, 1, 31, "day");
  if (!day) return fail(day.error());
  if (*day > days_in_month(*year, *month)) {
    return fail("day " + std::to_string(*day) + " does not exist in month " +
                std::to_string(*month) + " of " + std::to_string(*year));
  }
  if (auto ok = in.expect("Tt", "'T' between date and time"); !ok) return fail(ok.error());
  auto hour = in.number(2, 0, 23, "hour");
  if (!hour) return fail(hour.error());
  if (auto ok = in.expect(":", "':' after the hour"); !ok) return fail(ok.error());
  auto minute = in.number(2, 0, 59, "minute");
  if (!minute) return fail(minute.error());
  if (auto ok = in.expect(":", "':' after the minute"); !ok) return fail(ok.error());
  auto second = in.number(2, 0, 60, "second");
  if (!second) return fail(second.error());

  if (in.peek() == '.') {
    in.skip();
    std::uint32_t nanos = 0;
    int digits = 0;
    while (in.peek() && *in.peek() >= '0' && *in.peek() <= '9') {
      if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(*in.peek() - '0');
      ++digits;
      in.skip();
    }
    if (digits == 0) {
      return fail("expected a digit after '.' at offset " + std::to_string(in.offset()));
    }
    for (int i = digits; i < 9; ++i) nanos *= 10;
    t.nanosecond = nanos;
  }

  if (in.peek() == 'Z' || in.peek() == 'z') {
    in.skip();
  } else {
    const bool west = in.peek() == '-';
    if (auto ok = in.expect("+-", "a time zone ('Z' or an offset such as +03:00)"); !ok) {
      return fail(ok.error());
    }
    auto offset_hour = in.number(2, 0, 23, "offset hour");
    if (!offset_hour) return fail(offset_hour.error());
    if (auto ok = in.expect(":", "':' in the offset"); !ok) return fail(ok.error());
    auto offset_minute = in.number(2, 0, 59, "offset minute");
    if (!offset_minute) return fail(offset_minute.error());
    t.offset_minutes = (west ? -1 : 1) * (*offset_hour * 60 + *offset_minute);
  }
  if (!in.at_end()) return fail("unexpected text at offset " + std::to_string(in.offset()));

  // A leap second is inserted at the end of a UTC day only.
  if (*second == 60) {
    const int utc_minute = ((*hour * 60 + *minute - t.offset_minutes) % 1440 + 1440) % 1440;
    if (utc_minute != 23 * 60 + 59) {
      return fail("a leap second is only valid at 23:59:60 UTC");
    }
  }
  t.year = *year;
  t.month = *month;
  t.day = *day;
  t.hour = *hour;
  t.minute = *minute;
  t.second = *second;
  return t;
}

}  // namespace nelv::update
