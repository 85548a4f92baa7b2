#pragma once
// Hands the screen over from the splash to the main window when the site has
// first loaded in it, and brings main forward again after the loads the user
// asks for. The shell's own loads (retries, recoveries) change nothing on the
// screen: they must not take the keyboard from the window the user is in.

#include <functional>

#include "platform/application.hpp"

namespace nelv::shell {

// A listener of `main`'s page. `after_handoff` runs once, after the splash
// has gone; `after_user_load` after the handoff and after every later
// finished load that is not the shell's own (the silent update check).
platform::WebPage::LoadListener make_splash_handoff(platform::Window& main,
                                                    platform::WindowHandle splash,
                                                    std::function<void()> after_handoff,
                                                    std::function<void()> after_user_load);

}  // namespace nelv::shell
