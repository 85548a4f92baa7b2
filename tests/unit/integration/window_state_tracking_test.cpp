/*
 * Covers how a saved window state follows a live window: full updates from a snapshot, single
 * resize and move notifications, and a history of sizes used to find the one from before a
 * maximise. The common rule is that readings of a maximised or minimised window must not overwrite
 * the normal size. Most tests start from the same saved state and compare the whole of it
 * afterwards, so an unexpected change to any member shows.
 */
#include "integration/logic/window_state_tracking.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace nelv::integration {
namespace {

// Place (100, 50) and previous place (20, 10) differ, so a mix-up of the two would be noticed.
const WindowState kSaved{1000, 700, 100, 50, 20, 10, false, true, true, false};

WindowSnapshot normal_window(Size size, Position position) {
  WindowSnapshot window;
  window.inner_size = size;
  window.outer_position = position;
  return window;
}

TEST(UpdateFromWindow, TakesSizeAndPositionOfANormalWindow) {
  WindowState state = kSaved;
  update_from_window(state, normal_window({1200, 800}, {-30, 40}), kShellStateFlags);
  EXPECT_EQ(state, (WindowState{1200, 800, -30, 40, 20, 10, false, true, true, false}));
}

// One zero side is enough to discard both, so a saved size is never half replaced; the position of
// the same reading is still taken.
TEST(UpdateFromWindow, KeepsTheSavedSizeWhenTheWindowReadsZero) {
  for (const Size size : {Size{0, 0}, Size{0, 500}, Size{500, 0}}) {
    WindowState state = kSaved;
    update_from_window(state, normal_window(size, {300, 200}), kShellStateFlags);
    EXPECT_EQ(state.width, 1000u) << size.width << "x" << size.height;
    EXPECT_EQ(state.height, 700u) << size.width << "x" << size.height;
    EXPECT_EQ(state.x, 300);
    EXPECT_EQ(state.y, 200);
  }
}

TEST(UpdateFromWindow, RecordsOnlyTheStateOfAMaximisedOrMinimisedWindow) {
  // Size and place here differ from the saved ones, so the comparison shows that neither was
  // taken.
  WindowSnapshot maximized = normal_window({1920, 1050}, {0, 0});
  maximized.maximized = true;
  WindowState state = kSaved;
  update_from_window(state, maximized, kShellStateFlags);
  WindowState expected = kSaved;
  expected.maximized = true;
  EXPECT_EQ(state, expected);

  WindowSnapshot minimized = normal_window({1, 1}, {-32000, -32000});
  minimized.minimized = true;
  // Set beforehand to show that a minimised reading, which is not maximised, clears the flag while
  // its tiny size and far-off place are ignored.
  state.maximized = true;
  update_from_window(state, minimized, kShellStateFlags);
  EXPECT_EQ(state, kSaved);
}

TEST(UpdateFromWindow, LeavesWhatTheFlagsDoNotName) {
  WindowSnapshot window = normal_window({1, 2}, {3, 4});
  window.maximized = true;
  window.visible = false;
  window.decorated = false;
  window.fullscreen = true;
  WindowState state = kSaved;
  // Every other member of the snapshot differs from the saved state, so anything taken beyond full
  // screen would break the comparison.
  update_from_window(state, window, kStateFullscreen);
  WindowState expected = kSaved;
  expected.fullscreen = true;
  EXPECT_EQ(state, expected);
}

// Either flag alone is enough to have the size ignored; only with both false is it recorded.
TEST(RecordResize, KeepsTheSizeOfANormalWindowOnly) {
  WindowState state = kSaved;
  record_resize(state, {1920, 1050}, false, true, kShellStateFlags);
  record_resize(state, {0, 0}, true, false, kShellStateFlags);
  EXPECT_EQ(state, kSaved);

  record_resize(state, {640, 480}, false, false, kShellStateFlags);
  EXPECT_EQ(state.width, 640u);
  EXPECT_EQ(state.height, 480u);
}

TEST(RecordMove, ShiftsThePlaceIntoPreviousPlaceEvenWhenMaximised) {
  WindowState state = kSaved;
  // With the flag set nothing moves, not even the previous place; otherwise (100, 50) would be
  // shifted and a later restore would lose it.
  record_move(state, {-32000, -32000}, true, kShellStateFlags);
  EXPECT_EQ(state, kSaved);

  // A window being maximised moves to the screen's corner: the place it
  // had before is what a restore puts it back to.
  record_move(state, {0, 0}, false, kShellStateFlags);
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(state.y, 0);
  EXPECT_EQ(state.prev_x, 100);
  EXPECT_EQ(state.prev_y, 50);
}

TEST(RecordFromWindow, TakesWhatTheFlagsNameFromTheWindow) {
  WindowSnapshot window = normal_window({800, 600}, {12, 34});
  window.maximized = true;
  window.visible = false;
  window.decorated = false;
  window.fullscreen = true;
  // kShellStateFlags covers size, position and maximised only, so visibility, decorations and full
  // screen keep their defaults although the window reads the opposite.
  EXPECT_EQ(record_from_window(window, kShellStateFlags),
            (WindowState{800, 600, 12, 34, 0, 0, true, true, true, false}));
}

// The maximised size may arrive before or after the maximised state. In the "size reported first"
// case 1820x1021 looks like a normal size for one reading, so the history has to pass over it and
// answer 1100x700.
TEST(NormalSizeHistory, GivesTheSizeBeforeAMaximiseWhateverTheOrderOfItsNotifications) {
  const Size maximized_size{1820, 1021};
  WindowSnapshot maximized = normal_window(maximized_size, {100, 59});
  maximized.maximized = true;
  WindowSnapshot minimized = normal_window({1, 1}, {-32000, -32000});
  minimized.minimized = true;
  // The size is an ordinary one, so only the hidden state can be the reason for not counting it.
  WindowSnapshot hidden = normal_window({1280, 800}, {0, 0});
  hidden.visible = false;
  const WindowSnapshot resized = normal_window({1100, 700}, {200, 150});
  const Size resized_size{1100, 700};

  struct Case {
    const char* name;
    std::vector<WindowSnapshot> readings;
    std::optional<Size> before;
  };
  const Case cases[] = {
      {"nothing seen yet", {}, std::nullopt},
      {"only maximised, minimised or hidden readings",
       {maximized, minimized, hidden},
       std::nullopt},
      {"state reported first",
       {normal_window({1280, 800}, {5, 5}), resized, maximized},
       resized_size},
      {"size reported first",
       {resized, normal_window(maximized_size, {100, 59}), maximized},
       resized_size},
      {"a reading repeated", {resized, resized, minimized, resized, maximized}, resized_size},
      // A window mapped maximised may read so before its state arrives.
      {"only the maximised size read as normal",
       {normal_window(maximized_size, {9, 9})},
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh history for each case, as observed sizes build up.
    NormalSizeHistory history;
    for (const WindowSnapshot& reading : c.readings) history.observe(reading);
    EXPECT_EQ(history.before_maximizing(maximized_size), c.before) << c.name;
  }
}

}  // namespace
}  // namespace nelv::integration
