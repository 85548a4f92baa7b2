#include "shell/splash_handoff.hpp"

#include <chrono>

namespace nelv::shell {
namespace {

// How long a hidden main may keep the splash up after its page has loaded,
// while the engine renders the picture it appears with.
constexpr std::chrono::milliseconds kPaintLimit{4000};

}  // namespace

platform::Window::PageLoadHandler make_splash_handoff(platform::WindowHandle splash,
                                                      std::function<void()> after_handoff) {
  return [splash = std::move(splash), after_handoff = std::move(after_handoff)](
             platform::Window& loaded, platform::PageLoad event) {
    if (event != platform::PageLoad::finished) return;
    // No once-only guard: a reload or navigation in the main window brings it
    // back to the front too. Once the splash is gone its close finds nothing.
    auto hand_over = [&loaded, splash, after_handoff] {
      loaded.show();
      loaded.set_focus();
      splash.close();
      if (after_handoff) after_handoff();
    };
    if (loaded.is_visible()) return hand_over();
    // A loaded page is not yet a painted one: shown now, the window would
    // stay empty until the engine has painted the page. It appears with the
    // engine's picture of the page on it instead.
    loaded.take_first_frame(kPaintLimit, std::move(hand_over));
  };
}

}  // namespace nelv::shell
