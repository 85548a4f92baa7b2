#pragma once
// The track position between the page's declarations. The page states a
// position once; the desktop asks for it whenever it likes, so it is worked
// out from that statement, the time since and the rate, never polled.

#include <cstdint>

#include "integration/logic/media_declaration.hpp"

namespace nelv::integration {

// A declared position and when it was received, on a monotonic clock in
// microseconds; it advances only while playing.
struct PositionAnchor {
  PositionState state;
  std::int64_t at_us = 0;
  bool playing = false;
};

// The position in microseconds at `now_us`, within 0 and the duration.
std::int64_t position_at(const PositionAnchor& anchor, std::int64_t now_us);

// A new declaration is a seek when its position is more than half a second
// away from where the previous one would be by now: a page restating its
// position on play or pause stays within that, and the desktop, which works
// the position out from the last one it was told, is never further off.
bool is_seek(const PositionAnchor& previous, const PositionState& next, std::int64_t now_us);

// Seconds as whole microseconds, the unit of the desktop's media interface.
std::int64_t to_microseconds(double seconds);

}  // namespace nelv::integration
