/*
 * Turns a saved record into a plan without touching a window. Position and size are decided apart,
 * so a record whose place is on no monitor still gives its size.
 */
#include "integration/logic/window_restore.hpp"

#include <algorithm>
#include <cstdint>

namespace nelv::integration {
namespace {

// 64-bit sums, so that a rectangle saved near the edge of the 32-bit range
// cannot wrap round onto a monitor.
bool point_on_monitor(std::int64_t px, std::int64_t py, const MonitorRect& monitor) {
  const std::int64_t mx = monitor.position.x;
  const std::int64_t my = monitor.position.y;
  // Half-open ranges: with a 1920 wide monitor at x = 0 and another at x = 1920, the point 1920
  // belongs to the second alone.
  return mx <= px && px < mx + monitor.size.width && my <= py && py < my + monitor.size.height;
}

}  // namespace

bool saved_rect_on_monitor(const WindowState& saved, const MonitorRect& monitor) {
  const std::int64_t left = saved.x;
  const std::int64_t top = saved.y;
  const std::int64_t right = left + saved.width;
  const std::int64_t bottom = top + saved.height;
  return point_on_monitor(left, top, monitor) || point_on_monitor(right, top, monitor) ||
         point_on_monitor(left, bottom, monitor) || point_on_monitor(right, bottom, monitor);
}

RestorePlan plan_restore(const WindowState& saved, std::span<const MonitorRect> monitors,
                         StateFlags flags) {
  RestorePlan plan;
  if (flags & kStatePosition) {
    // With no monitors this is false, and the plan leaves the position empty.
    const bool on_screen = std::ranges::any_of(monitors, [&](const MonitorRect& monitor) {
      return saved_rect_on_monitor(saved, monitor);
    });
    if (on_screen) {
      // Maximised with x = 0 and prev_x = 100, the window is placed at 100.
      plan.position =
          saved.maximized ? Position{saved.prev_x, saved.prev_y} : Position{saved.x, saved.y};
    }
  }
  if (flags & kStateSize) plan.size = Size{saved.width, saved.height};
  plan.maximize = (flags & kStateMaximized) && saved.maximized;
  return plan;
}

}  // namespace nelv::integration
