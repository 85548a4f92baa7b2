#include "platform/logic/geometry.hpp"

#include <gtest/gtest.h>

namespace nelv::platform {
namespace {

TEST(CentreInWorkArea, PlacesTheWindowInTheMiddleInPhysicalPixels) {
  const struct {
    Rect work_area;
    int scale;
    Size window;
    Point expected;
  } cases[] = {
      {{0, 0, 1920, 1080}, 1, {220, 220}, {850, 430}},
      {{0, 27, 1920, 1053}, 1, {220, 220}, {850, 443}},     // panel on top; odd remainder truncated
      {{1920, 0, 1280, 1024}, 1, {220, 220}, {2450, 402}},  // primary monitor on the right
      {{0, 0, 1280, 720}, 2, {220, 220}, {1060, 500}},      // HiDPI
      {{0, 0, 200, 100}, 1, {220, 220}, {-10, -60}},        // larger than the area
      {{0, 0, 201, 101}, 1, {220, 220}, {-9, -59}},         // truncation toward zero
  };
  for (const auto& c : cases)
    EXPECT_EQ(centre_in_work_area(c.work_area, c.scale, c.window), c.expected)
        << c.work_area.x << "," << c.work_area.y << " " << c.work_area.width << "x"
        << c.work_area.height;
}

}  // namespace
}  // namespace nelv::platform
