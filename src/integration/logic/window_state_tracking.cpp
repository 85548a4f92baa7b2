/*
 * Decides which readings of a window may change its saved record. record_resize and record_move
 * take single events, update_from_window a whole snapshot, and all obey the same flags.
 * NormalSizeHistory stands apart from the record and supplies the size from before a maximise.
 */
#include "integration/logic/window_state_tracking.hpp"

namespace nelv::integration {

void NormalSizeHistory::observe(const WindowSnapshot& window) {
  // A repeated size must not shift the history. After 800x600 and a passing 1920x1080, a second
  // 1920x1080 would push 800x600 out, and before_maximizing could no longer return it.
  if (window.maximized || window.minimized || !window.visible || latest_ == window.inner_size)
    return;
  previous_ = latest_;
  latest_ = window.inner_size;
}

std::optional<Size> NormalSizeHistory::before_maximizing(Size maximized_size) const {
  // A normal reading at the maximised size is the passing one; with none
  // before it there is no normal size to give, and the record keeps its own.
  return latest_ == maximized_size ? previous_ : latest_;
}

// Parts without a flag keep their defaults, and prev_x and prev_y stay 0 since no move has been
// seen.
WindowState record_from_window(const WindowSnapshot& window, StateFlags flags) {
  WindowState state;
  if (flags & kStateSize) {
    state.width = window.inner_size.width;
    state.height = window.inner_size.height;
  }
  if (flags & kStatePosition) {
    state.x = window.outer_position.x;
    state.y = window.outer_position.y;
  }
  if (flags & kStateMaximized) state.maximized = window.maximized;
  if (flags & kStateVisible) state.visible = window.visible;
  if (flags & kStateDecorations) state.decorated = window.decorated;
  if (flags & kStateFullscreen) state.fullscreen = window.fullscreen;
  return state;
}

void record_resize(WindowState& state, Size new_size, bool minimized, bool maximized,
                   StateFlags flags) {
  if (!(flags & kStateSize) || minimized || maximized) return;
  state.width = new_size.width;
  state.height = new_size.height;
}

void record_move(WindowState& state, Position new_position, bool minimized, StateFlags flags) {
  if (!(flags & kStatePosition) || minimized) return;
  // The old place must be copied before it is overwritten: a move from x = 100 to 0 leaves prev_x
  // = 100, which plan_restore uses for a maximised window.
  state.prev_x = state.x;
  state.prev_y = state.y;
  state.x = new_position.x;
  state.y = new_position.y;
}

void update_from_window(WindowState& state, const WindowSnapshot& window, StateFlags flags) {
  const bool maximized =
      (flags & (kStateMaximized | kStatePosition | kStateSize)) && window.maximized;
  const bool minimized = (flags & (kStatePosition | kStateSize)) && window.minimized;
  if (flags & kStateMaximized) state.maximized = maximized;
  if (flags & kStateFullscreen) state.fullscreen = window.fullscreen;
  if (flags & kStateDecorations) state.decorated = window.decorated;
  if (flags & kStateVisible) state.visible = window.visible;
  // The flags above are stored first, so a maximised window still records that it is maximised.
  if (maximized || minimized) return;
  if ((flags & kStateSize) && window.inner_size.width > 0 && window.inner_size.height > 0) {
    state.width = window.inner_size.width;
    state.height = window.inner_size.height;
  }
  if (flags & kStatePosition) {
    // This is a refresh, not a move, so prev_x and prev_y are left as they are.
    state.x = window.outer_position.x;
    state.y = window.outer_position.y;
  }
}

}  // namespace nelv::integration
