#pragma once
// The windowing system the shell's windows live on, and what it lets a
// window do. Other layers ask here rather than guess from the environment.

namespace nelv::platform {

enum class WindowingBackend {
  x11,       // an X11 session
  xwayland,  // X11 windows on a Wayland session's X server
  wayland,   // native Wayland surfaces
};

// Before GTK starts: picks the backend (see logic/windowing_choice.hpp),
// asking the Wayland compositor for its screens' scales where that decides.
void choose_windowing_backend();

// GUI thread, after GTK has started.
WindowingBackend windowing_backend();

// A Wayland compositor tells its clients neither where their windows are nor
// lets them keep one above the others; X11 (XWayland included) does both.
inline bool reports_window_positions(WindowingBackend backend) {
  return backend != WindowingBackend::wayland;
}
inline bool keeps_windows_above(WindowingBackend backend) {
  return backend != WindowingBackend::wayland;
}

}  // namespace nelv::platform
