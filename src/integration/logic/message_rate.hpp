#pragma once
// A token bucket: bursts up to a capacity, then a steady rate. Time is given
// by the caller (monotonic microseconds), so the bucket keeps no clock.

#include <cstdint>

namespace nelv::integration {

class MessageRate {
 public:
  MessageRate(double capacity, double per_second)
      : capacity_(capacity), per_second_(per_second), tokens_(capacity) {}

  // Takes one token when there is one.
  bool take(std::int64_t now_us);
  // Microseconds from `now_us` until a token is there (0 when one is).
  std::int64_t wait_us(std::int64_t now_us);

 private:
  void refill(std::int64_t now_us);

  double capacity_;
  double per_second_;
  double tokens_;
  std::int64_t last_us_ = 0;
  bool started_ = false;
};

}  // namespace nelv::integration
