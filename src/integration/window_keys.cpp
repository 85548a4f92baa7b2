/*
 * Pairs key combinations with callables, hands them to platform::bind_keys and returns its result
 * unchanged, so a failure reaches the caller.
 */
#include "integration/window_keys.hpp"

#include "platform/key_bindings.hpp"

namespace nelv::integration {

std::expected<void, std::string> bind_main_window_keys(platform::App& app, platform::Window& main,
                                                       std::function<void()> reload) {
  // The quit and close lambdas hold `app` and `main` by reference, so both must outlive the
  // bindings; each reload entry takes its own copy of `reload`.
  return platform::bind_keys(main, {
                                       {"<Control>r", reload},
                                       {"F5", reload},
                                       {"<Control>q", [&app] { app.exit(0); }},
                                       {"<Control>w", [&main] { main.close(); }},
                                   });
}

std::expected<void, std::string> bind_mini_player_keys(platform::Window& mini_player) {
  return platform::bind_keys(mini_player,
                             {{"<Control>w", [&mini_player] { mini_player.close(); }}});
}

}  // namespace nelv::integration
