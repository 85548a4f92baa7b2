#include "shell/splash_handoff.hpp"

#include <chrono>
#include <utility>

namespace nelv::shell {
namespace {

// How long a hidden main may keep the splash up after its page has loaded,
// while the engine renders the picture it appears with.
constexpr std::chrono::milliseconds kPaintLimit{4000};

}  // namespace

platform::WebPage::LoadListener make_splash_handoff(platform::Window& main,
                                                    platform::WindowHandle splash,
                                                    std::function<void()> after_handoff,
                                                    std::function<void()> after_user_load) {
  return [&loaded = main, splash = std::move(splash), after_handoff = std::move(after_handoff),
          after_user_load = std::move(after_user_load), handed_over = false](
             platform::WebPage& page, const platform::PageLoadEvent& event) mutable {
    if (event.stage != platform::PageLoad::finished) return;
    // The first finished load ends the splash, whoever started it: a start
    // whose page had to be loaded again still owes the user its window.
    const bool first = !std::exchange(handed_over, true);
    if (!first && page.load_cause() == platform::LoadCause::automatic) return;
    auto bring_forward = [&loaded, splash, first, after_handoff, after_user_load] {
      loaded.show();
      loaded.set_focus();
      if (first) {
        splash.close();
        if (after_handoff) after_handoff();
      }
      if (after_user_load) after_user_load();
    };
    if (loaded.is_visible()) return bring_forward();
    // A loaded page is not yet a painted one: shown now, the window would
    // stay empty until the engine has painted the page. It appears with the
    // engine's picture of the page on it instead.
    loaded.take_first_frame(kPaintLimit, std::move(bring_forward));
  };
}

}  // namespace nelv::shell
