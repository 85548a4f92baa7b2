#include "platform/logic/geometry.hpp"

namespace nelv::platform {

Point centre_in_work_area(Rect work_area, int scale, Size window) {
  const Rect physical{work_area.x * scale, work_area.y * scale, work_area.width * scale,
                      work_area.height * scale};
  const Size window_physical{window.width * scale, window.height * scale};
  // Integer division truncates toward zero, also for a window wider than the area.
  return Point{physical.x + (physical.width - window_physical.width) / 2,
               physical.y + (physical.height - window_physical.height) / 2};
}

}  // namespace nelv::platform
