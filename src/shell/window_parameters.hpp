#pragma once
// The three windows of the shell, as they are created.

#include "platform/window_options.hpp"

namespace nelv {

inline constexpr const char* kSplashLabel = "splash";
inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kMiniPlayerLabel = "mini-player";

// Marks every document of the main window as running inside the desktop shell.
inline constexpr const char* kDesktopFlagScript = "window.__NELV_DESKTOP__ = true;";

platform::WindowOptions splash_window_options();
platform::WindowOptions main_window_options(const std::string& site_url);
platform::WindowOptions mini_player_window_options(const std::string& mini_player_url);

}  // namespace nelv
