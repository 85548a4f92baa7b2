#pragma once
// Closing the main window or the mini-player only hides it: the tray is the
// way back, and the page keeps playing.

#include <functional>

#include "platform/window.hpp"

namespace nelv::shell {

platform::Window::CloseRequestHandler hide_on_close();

// Also runs `after_hide` (clearing the tray's mini-player check item).
platform::Window::CloseRequestHandler hide_on_close(std::function<void()> after_hide);

}  // namespace nelv::shell
