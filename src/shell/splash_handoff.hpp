#pragma once
// Hands the screen over from the splash to the main window whenever the site
// finishes loading in it.

#include <functional>

#include "platform/application.hpp"

namespace nelv::shell {

// `after_handoff` runs at the end of every handoff (the silent update check).
platform::Window::PageLoadHandler make_splash_handoff(platform::WindowHandle splash,
                                                      std::function<void()> after_handoff);

}  // namespace nelv::shell
