#pragma once
// The one way the shell drives the page in the main window: a guarded call of
// a method of the page's bridge object. One-way and fire-and-forget.

#include <string_view>

#include "platform/window_handle.hpp"

namespace nelv::integration {

// GUI thread. Hands the call of `method`, one of our own fixed names, never
// outside input, to the window's web view without waiting for it to run. Every failure is dropped:
// a call that does not land is lost, never retried or replayed.
void call_bridge(const platform::WindowHandle& window, std::string_view method);

}  // namespace nelv::integration
