/*
 * Pins two decisions taken when a window is restored: whether a saved rectangle lies on a given
 * monitor, and which of size, position and maximise to apply. The first is a table of rectangles
 * run through one parameterised test, each naming the edge it probes. The second builds a saved
 * state and a monitor list and reads the resulting plan, where an absent size or position means
 * that part is not to be applied. Everything is plain values, so no display is needed.
 */
#include "integration/logic/window_restore.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nelv::integration {
namespace {

// Sets only place and size; the other members keep the defaults of WindowState, and tests that
// depend on them assign them afterwards.
WindowState saved_at(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  WindowState state;
  state.x = x;
  state.y = y;
  state.width = width;
  state.height = height;
  return state;
}

// Origin first, then size: the pixels covered are x 0 to 1919 and y 0 to 1079.
constexpr MonitorRect kFullHd{{0, 0}, {1920, 1080}};

struct IntersectionCase {
  const char* name;
  WindowState saved;
  MonitorRect monitor;
  bool on_monitor;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of a dump of the struct.
void PrintTo(const IntersectionCase& c, std::ostream* out) { *out << c.name; }

class SavedRectOnMonitor : public ::testing::TestWithParam<IntersectionCase> {};

TEST_P(SavedRectOnMonitor, FollowsTheCornerRule) {
  const IntersectionCase& c = GetParam();
  EXPECT_EQ(saved_rect_on_monitor(c.saved, c.monitor), c.on_monitor);
}

// The rectangle's right and bottom are origin plus size, and a monitor includes its origin but not
// its far edge. So -100 + 100 = 0 is on the monitor, -100 + 99 = -1 is not, and 1920 is already
// past a monitor 1920 wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedRectOnMonitor,
    ::testing::Values(
        IntersectionCase{"Inside", saved_at(100, 100, 800, 600), kFullHd, true},
        IntersectionCase{"OriginOnMonitorOrigin", saved_at(0, 0, 10, 10), kFullHd, true},
        IntersectionCase{"OnlyBottomRightCorner", saved_at(-500, -500, 501, 501), kFullHd, true},
        IntersectionCase{"OnlyTopRightCorner", saved_at(-100, 1000, 200, 500), kFullHd, true},
        IntersectionCase{"OnlyBottomLeftCorner", saved_at(1900, -400, 500, 410), kFullHd, true},
        // The monitor ends just before origin + size.
        IntersectionCase{"TouchesTheRightEdge", saved_at(1920, 0, 100, 100), kFullHd, false},
        IntersectionCase{"TouchesTheBottomEdge", saved_at(0, 1080, 100, 100), kFullHd, false},
        IntersectionCase{"EndsAtTheMonitorOrigin", saved_at(-100, -100, 100, 100), kFullHd, true},
        IntersectionCase{"EndsJustBeforeTheOrigin", saved_at(-100, -100, 99, 99), kFullHd, false},
        // Only corners count: a window larger than the monitor on all sides misses it.
        IntersectionCase{"CoversTheMonitor", saved_at(-10, -10, 2000, 1200), kFullHd, false},
        IntersectionCase{"OnAMonitorLeftOfThePrimary", saved_at(-1500, 200, 800, 600),
                         MonitorRect{{-1920, 0}, {1920, 1080}}, true},
        IntersectionCase{"OnADisconnectedSecondMonitor", saved_at(2500, 100, 800, 600), kFullHd,
                         false},
        IntersectionCase{"EmptyMonitor", saved_at(0, 0, 10, 10), MonitorRect{{0, 0}, {0, 0}},
                         false},
        // In 32-bit arithmetic x + width would wrap round onto this monitor.
        IntersectionCase{"NoWrapRoundAtTheInt32Edge", saved_at(2147483600, 0, 100, 100),
                         MonitorRect{{-2147483647 - 1, 0}, {1000, 1000}}, false},
        IntersectionCase{"HugeSavedSize", saved_at(0, 0, 4294967295u, 4294967295u), kFullHd, true}),
    [](const ::testing::TestParamInfo<IntersectionCase>& test) { return test.param.name; });

// The saved x and y belong to the maximised window, so the plan takes prev_x and prev_y, giving
// the window a sensible place to return to when it is unmaximised.
TEST(PlanRestore, PutsAMaximisedWindowAtItsPreviousPlaceThenMaximisesIt) {
  WindowState saved = saved_at(0, 0, 1000, 700);
  saved.prev_x = 200;
  saved.prev_y = 150;
  saved.maximized = true;
  const std::vector<MonitorRect> monitors{kFullHd};

  const RestorePlan plan = plan_restore(saved, monitors, kShellStateFlags);
  EXPECT_EQ(plan.position, (Position{200, 150}));
  EXPECT_EQ(plan.size, (Size{1000, 700}));
  EXPECT_TRUE(plan.maximize);
}

// The monitors are stacked and both end at x = 1919, so a window starting at 3000 has no corner on
// either. Only the position is dropped; size and maximise still apply.
TEST(PlanRestore, LeavesAPlaceOffEveryMonitorToTheWindowSystem) {
  WindowState saved = saved_at(3000, 100, 800, 600);
  saved.maximized = true;
  const std::vector<MonitorRect> monitors{kFullHd, MonitorRect{{0, 1080}, {1920, 1080}}};

  const RestorePlan plan = plan_restore(saved, monitors, kShellStateFlags);
  EXPECT_FALSE(plan.position.has_value());
  EXPECT_EQ(plan.size, (Size{800, 600}));
  EXPECT_TRUE(plan.maximize);
}

// The second monitor covers x 1920 to 4479, so x = 2000 misses the first and hits the second: one
// match anywhere in the list is enough.
TEST(PlanRestore, UsesTheSavedPlaceOnAnyConnectedMonitor) {
  const WindowState saved = saved_at(2000, 300, 800, 600);
  const std::vector<MonitorRect> monitors{kFullHd, MonitorRect{{1920, 0}, {2560, 1440}}};

  const RestorePlan plan = plan_restore(saved, monitors, kShellStateFlags);
  EXPECT_EQ(plan.position, (Position{2000, 300}));
  EXPECT_FALSE(plan.maximize);
}

// Each saved member differs from a plain window's, so one applied without its flag would show up
// in the plan.
TEST(PlanRestore, AppliesOnlyWhatTheFlagsName) {
  WindowState saved = saved_at(10, 10, 800, 600);
  saved.maximized = true;
  saved.decorated = false;
  saved.fullscreen = true;
  const std::vector<MonitorRect> monitors{kFullHd};

  const RestorePlan size_only = plan_restore(saved, monitors, kStateSize);
  EXPECT_EQ(size_only.size, (Size{800, 600}));
  EXPECT_FALSE(size_only.position.has_value());
  EXPECT_FALSE(size_only.maximize);

  // Visibility, decorations and full screen are the windows' own.
  const RestorePlan the_rest =
      plan_restore(saved, monitors, kStateDecorations | kStateFullscreen | kStateVisible);
  EXPECT_FALSE(the_rest.size.has_value());
  EXPECT_FALSE(the_rest.position.has_value());
  EXPECT_FALSE(the_rest.maximize);
}

}  // namespace
}  // namespace nelv::integration
