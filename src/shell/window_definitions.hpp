#pragma once
// The three windows of the shell, as they are created.

#include "platform/window_options.hpp"
#include "shell/core/window_labels.hpp"

namespace nelv {

platform::WindowOptions splash_window_options();
platform::WindowOptions main_window_options(const std::string& site_url);
platform::WindowOptions mini_player_window_options(const std::string& mini_player_url);

}  // namespace nelv
