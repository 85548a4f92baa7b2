#pragma once
// How a window's saved record follows the window while it lives. The caller
// reads the window; these functions only decide what the record keeps.

#include <optional>

#include "integration/logic/window_state.hpp"

namespace nelv::integration {

// A window's state as read from the windowing layer.
struct WindowSnapshot {
  Size inner_size;
  Position outer_position;
  bool maximized = false;
  bool minimized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

// The size a maximised window had before it was maximised, read from the
// window at each of the window manager's notifications: the shell may look at
// a window only after a resize and the maximise that follows it have both
// arrived. Window managers differ in what they report first, the maximised
// state or the maximised size; in the second case the window reads for a
// moment as a normal window at its maximised size, and keeping the two latest
// distinct normal sizes lets such a passing reading be told apart. Places are
// not kept: the toolkit reads them from the server when asked, not from the
// notification, so a late reading is no witness of an earlier place.
class NormalSizeHistory {
 public:
  // A reading at a notification; maximised, minimised and hidden readings
  // are no normal size and are ignored.
  void observe(const WindowSnapshot& window);
  // The normal size before the window was maximised to `maximized_size`;
  // none before any normal reading of another size.
  std::optional<Size> before_maximizing(Size maximized_size) const;

 private:
  std::optional<Size> latest_;
  std::optional<Size> previous_;
};

// The first record of a window that has no saved state: the default record
// with the parts named by `flags` taken from the window as it is.
WindowState record_from_window(const WindowSnapshot& window, StateFlags flags);

// A resize. The size of a minimised or maximised window is not the one the
// user chose, so it is not kept.
void record_resize(WindowState& state, Size new_size, bool minimized, bool maximized,
                   StateFlags flags);

// A move. The old position goes to prev_x/prev_y; a maximised window's move
// still counts, which is how the place before maximising is remembered.
void record_move(WindowState& state, Position new_position, bool minimized, StateFlags flags);

// Refreshes the record from the window at a close request and at exit. Size
// and position are left alone while the window is maximised or minimised, and
// a size that reads 0 x 0 (a window not yet mapped) keeps the saved one.
void update_from_window(WindowState& state, const WindowSnapshot& window, StateFlags flags);

}  // namespace nelv::integration
