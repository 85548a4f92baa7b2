#pragma once
// What to do to a newly created window so that it comes back as it was saved.

#include <optional>
#include <span>

#include "integration/logic/window_state.hpp"

namespace nelv::integration {

// True when a corner of the saved rectangle (x, y, width, height) lies on the
// monitor; a monitor holds the points from its origin up to, not including,
// origin + size.
bool saved_rect_on_monitor(const WindowState& saved, const MonitorRect& monitor);

// The operations that restore a window, to be done in member order; an empty
// member means "leave this alone".
struct RestorePlan {
  std::optional<Position> position;  // empty also when no monitor shows the saved place
  std::optional<Size> size;
  bool maximize = false;
};

// The plan for a window whose saved record is not the default one. A
// maximised window is placed where it was before it was maximised, so that
// un-maximising it later brings it back there.
RestorePlan plan_restore(const WindowState& saved, std::span<const MonitorRect> monitors,
                         StateFlags flags);

}  // namespace nelv::integration
