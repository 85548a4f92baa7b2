#pragma once
// Keys a window acts on itself, before its page sees them: a bound key press
// and its release never reach the web view.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.hpp"

namespace nelv::platform {

struct KeyBinding {
  // In GTK's accelerator syntax: "<Control>r", "F5".
  std::string accelerator;
  std::function<void()> action;
};

// Fails on an accelerator GTK cannot parse; then nothing is bound.
std::expected<void, std::string> bind_keys(Window& window, std::vector<KeyBinding> bindings);

// The wheel turned over the window's page with Ctrl held, as browsers zoom:
// `turned` gets +1 for each notch away from the user, -1 for each towards
// (a touchpad's smooth scrolling is summed into notches). The page sees none
// of these scroll events; without Ctrl the wheel scrolls the page as ever.
std::expected<void, std::string> bind_control_wheel(WebPage& page,
                                                    std::function<void(int notches)> turned);

}  // namespace nelv::platform
