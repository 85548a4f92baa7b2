#pragma once
// Tells when a window is shown or hidden, whoever shows or hides it.

#include <functional>

#include "platform/window.hpp"

namespace nelv::platform {

// `handler` runs on the GUI thread with the new visibility, for as long as
// the native window lives.
void watch_visibility(Window& window, std::function<void(bool visible)> handler);

}  // namespace nelv::platform
