#pragma once
// What the shell remembers about one window between runs, and the window
// geometry the remembering works on.

#include <cstdint>
#include <map>
#include <string>

namespace nelv::integration {

// Which parts of a window's state are saved and restored (a bit set).
using StateFlags = std::uint32_t;
inline constexpr StateFlags kStateSize = 1;
inline constexpr StateFlags kStatePosition = 2;
inline constexpr StateFlags kStateMaximized = 4;
inline constexpr StateFlags kStateVisible = 8;
inline constexpr StateFlags kStateDecorations = 16;
inline constexpr StateFlags kStateFullscreen = 32;

// The shell remembers size, position and maximised state; windows keep the
// visibility and decorations the shell gives them.
inline constexpr StateFlags kShellStateFlags = kStateSize | kStatePosition | kStateMaximized;

// Sizes are inner sizes and positions outer (frame) positions, in physical pixels.
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

struct MonitorRect {
  Position position;
  Size size;
};

// One window's saved state. The member order is the order of the state file.
struct WindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // x before the last move
  std::int32_t prev_y = 0;  // y before the last move
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

// A default record means nothing was ever saved for the window.
inline bool is_default(const WindowState& state) { return state == WindowState{}; }

// Saved state by window label. Labels of windows this run never creates are
// kept so that they survive into the next file.
using WindowStateMap = std::map<std::string, WindowState, std::less<>>;

}  // namespace nelv::integration
