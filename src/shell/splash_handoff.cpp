#include "shell/splash_handoff.hpp"

namespace nelv::shell {

platform::Window::PageLoadHandler make_splash_handoff(platform::WindowHandle splash,
                                                      std::function<void()> after_handoff) {
  return [splash = std::move(splash), after_handoff = std::move(after_handoff)](
             platform::Window& loaded, platform::PageLoad event) {
    if (event != platform::PageLoad::finished) return;
    // No once-only guard: a reload or navigation in the main window brings it
    // back to the front too. Once the splash is gone its close finds nothing.
    loaded.show();
    loaded.set_focus();
    splash.close();
    if (after_handoff) after_handoff();
  };
}

}  // namespace nelv::shell
