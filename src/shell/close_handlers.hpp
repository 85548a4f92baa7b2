#pragma once
// Closing the main window or the mini-player only hides it: the tray is the
// way back, and the page keeps playing.

#include <functional>

#include "platform/application.hpp"
#include "platform/window.hpp"

namespace nelv::shell {

// Hides the window while a panel shows the tray icon, the way back to it;
// without one (stock GNOME has none) minimises it instead, so it stays in
// the dock and the task switcher. Asked at each close: a panel may come later.
platform::Window::CloseRequestHandler hide_to_tray_on_close(const platform::App& app);

// Also runs `after_hide` (clearing the tray's mini-player check item).
platform::Window::CloseRequestHandler hide_on_close(std::function<void()> after_hide);

}  // namespace nelv::shell
