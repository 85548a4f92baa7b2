// RFC 3339 dates: anything accepted is a real instant's fields.

#include "update/logic/channel/rfc3339.hpp"

#include "check.hpp"

using namespace nelv;
using namespace nelv::update;

namespace {

// The month must be 1 to 12, as it indexes the table. Leap years: 2024 and 2000 are, 1900 is not.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto date = parse_rfc3339(fuzz::as_text(data, size));
  if (!date) {
    fuzz::check(!date.error().empty(), "a refused date says why");
    return 0;
  }
  fuzz::check(date->year >= 0 && date->year <= 9999, "the year has four digits");
  fuzz::check(date->month >= 1 && date->month <= 12, "the month exists");
  // Relies on the month check above, which aborts before a bad month can index the table.
  fuzz::check(date->day >= 1 && date->day <= days_in_month(date->year, date->month),
              "the day exists in its month");
  // Second 60 is allowed because RFC 3339 can write a leap second.
  fuzz::check(date->hour <= 23 && date->minute <= 59 && date->second <= 60, "the time exists");
  fuzz::check(date->hour >= 0 && date->minute >= 0 && date->second >= 0, "the time exists");
  fuzz::check(date->nanosecond < 1'000'000'000, "the fraction is below a second");
  // Both ends are excluded: 23:59 is 1439 minutes and passes, 24:00 is 1440 and does not.
  fuzz::check(date->offset_minutes > -24 * 60 && date->offset_minutes < 24 * 60,
              "the offset is below a day");
  return 0;
}
