#pragma once
// The three windows of the shell, as they are created.

#include <optional>
#include <string_view>

#include "core/window_labels.hpp"
#include "platform/logic/colour.hpp"
#include "platform/window_options.hpp"

namespace nelv::shell {

// The application's own page that the splash shows.
inline constexpr std::string_view kSplashPage = "splash.html";

// `background`: the splash page's own background, so that the window is
// already that colour before the page has painted.
platform::WindowOptions splash_window_options(std::optional<platform::Rgb> background);
platform::WindowOptions main_window_options(const std::string& site_url);
platform::WindowOptions mini_player_window_options(const std::string& mini_player_url);

}  // namespace nelv::shell
