#pragma once
// The keys a user expects in the shell's windows. They act while the page has
// the focus, and the page never sees a key the shell acted on.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "integration/page_zoom.hpp"
#include "platform/application.hpp"

namespace nelv::integration {

// Ctrl+R and F5 run `reload`; Ctrl+Q quits as the tray's "Выход" does;
// Ctrl+W closes the window, which the close handling turns into hiding it.
// Ctrl+plus (Ctrl+=, the keypad's plus), Ctrl+minus and Ctrl+0 step and
// reset the page's zoom, and so does the wheel with Ctrl.
std::expected<void, std::string> bind_main_window_keys(platform::App& app, platform::Window& main,
                                                       std::function<void()> reload,
                                                       const std::shared_ptr<PageZoom>& zoom);

// Ctrl+W closes the mini-player through its close handling.
std::expected<void, std::string> bind_mini_player_keys(platform::Window& mini_player);

}  // namespace nelv::integration
