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

}  // namespace nelv::platform
