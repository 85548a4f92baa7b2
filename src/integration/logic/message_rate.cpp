/*
 * Refills the bucket from the time since the last call, then takes a token or tells how long to
 * wait.
 */
#include "integration/logic/message_rate.hpp"

#include <algorithm>
#include <cmath>

namespace nelv::integration {

void MessageRate::refill(std::int64_t now_us) {
  if (started_ && now_us > last_us_)
    tokens_ =
        std::min(capacity_, tokens_ + static_cast<double>(now_us - last_us_) * per_second_ / 1e6);
  // An earlier time leaves the clock alone, so no interval is credited twice.
  if (!started_ || now_us > last_us_) last_us_ = now_us;
  started_ = true;
}

bool MessageRate::take(std::int64_t now_us) {
  refill(now_us);
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

std::int64_t MessageRate::wait_us(std::int64_t now_us) {
  refill(now_us);
  if (tokens_ >= 1) return 0;
  // Rounded up so the wait is not too short: 0.25 tokens at 2 per second gives 375000.
  return static_cast<std::int64_t>(std::ceil((1 - tokens_) * 1e6 / per_second_));
}

}  // namespace nelv::integration
