#pragma once
// Plain geometry values shared by the windowing code and its pure policies.

namespace nelv::platform {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// Top-left corner, in physical pixels, that centres a window of `window`
// logical pixels in a work area given in logical pixels at `scale`.
Point centre_in_work_area(Rect work_area, int scale, Size window);

}  // namespace nelv::platform
