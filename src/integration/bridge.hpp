#pragma once
// The one way the shell drives the page in the main window: a guarded call of
// a method of the page's bridge object, and where the page's bridge lacks the
// method, the request the media session stand-in takes instead. One-way and
// fire-and-forget.

#include <string_view>

#include "platform/window_handle.hpp"

namespace nelv::integration {

// GUI thread. Hands the call of `method`, one of our own fixed names, never
// outside input (or empty), to the window's web view without waiting for it
// to run; a page whose bridge has no such method gets `fallback`, a request
// of page_request_json() (or nothing, when empty). Every failure is dropped:
// a call that does not land is lost, never retried or replayed.
void call_bridge(const platform::WindowHandle& window, std::string_view method,
                 std::string_view fallback = {});

}  // namespace nelv::integration
