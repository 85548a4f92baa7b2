/*
 * Ties key combinations and the Ctrl wheel to actions through tables of accelerator strings and
 * callbacks. For the main window the keys are bound first and the wheel second, and the first
 * failure goes back to the caller. The callbacks hold the application and the windows by
 * reference, so these must outlive the bindings.
 */
#include "integration/window_keys.hpp"

#include "platform/key_bindings.hpp"

namespace nelv::integration {

std::expected<void, std::string> bind_main_window_keys(platform::App& app, platform::Window& main,
                                                       std::function<void()> reload,
                                                       const std::shared_ptr<PageZoom>& zoom) {
  // Each lambda copies the shared_ptr, so the PageZoom lives as long as a binding that can call
  // it, even after the caller has dropped its own pointer.
  auto zoom_in = [zoom] { zoom->zoom_in(); };
  auto zoom_out = [zoom] { zoom->zoom_out(); };
  auto reset = [zoom] { zoom->reset(); };
  // Ctrl+plus is Ctrl+Shift+= on layouts that have plus above the equals
  // sign, and a key of its own on others; browsers take Ctrl+= for it too.
  auto bound = platform::bind_keys(main, {
                                             {"<Control>r", reload},
                                             {"F5", reload},
                                             {"<Control>q", [&app] { app.exit(0); }},
                                             {"<Control>w", [&main] { main.close(); }},
                                             {"<Control>plus", zoom_in},
                                             {"<Control><Shift>plus", zoom_in},
                                             {"<Control>equal", zoom_in},
                                             {"<Control>KP_Add", zoom_in},
                                             {"<Control>minus", zoom_out},
                                             {"<Control>KP_Subtract", zoom_out},
                                             {"<Control>0", reset},
                                             {"<Control>KP_0", reset},
                                         });
  if (!bound) return bound;
  // The wheel is bound on the page, where the keys are bound on the window; the signed notch count
  // reaches turn() unchanged.
  return platform::bind_control_wheel(main.page(), [zoom](int notches) { zoom->turn(notches); });
}

std::expected<void, std::string> bind_mini_player_keys(platform::Window& mini_player) {
  return platform::bind_keys(mini_player,
                             {{"<Control>w", [&mini_player] { mini_player.close(); }}});
}

}  // namespace nelv::integration
