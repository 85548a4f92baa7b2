/*
 * Works out where a track is from its last declared position, and tells a jump from normal
 * progress by comparing that estimate with a new statement.
 */
#include "integration/logic/media_position.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nelv::integration {

std::int64_t to_microseconds(double seconds) { return std::llround(seconds * 1e6); }

std::int64_t position_at(const PositionAnchor& anchor, std::int64_t now_us) {
  const std::int64_t start = to_microseconds(anchor.state.position);
  const std::int64_t end = to_microseconds(anchor.state.duration);
  if (!anchor.playing) return std::clamp<std::int64_t>(start, 0, end);
  // A `now_us` before the anchor counts as no time passed.
  const double elapsed = static_cast<double>(std::max<std::int64_t>(now_us - anchor.at_us, 0));
  const double moved = elapsed * anchor.state.rate;
  // From 10 s at rate 2, 3 s later gives 16 s; a negative rate runs back and stops at 0.
  return std::clamp<std::int64_t>(start + std::llround(moved), 0, end);
}

bool is_seek(const PositionAnchor& previous, const PositionState& next, std::int64_t now_us) {
  constexpr std::int64_t kSeekThreshold = 500'000;
  return std::llabs(position_at(previous, now_us) - to_microseconds(next.position)) >
         kSeekThreshold;
}

}  // namespace nelv::integration
