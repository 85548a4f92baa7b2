#include "shell/window_definitions.hpp"

#include "core/embedded_assets.hpp"
#include "integration/logic/media_declaration.hpp"
#include "integration/page_scripts.hpp"

namespace nelv::shell {

platform::WindowOptions splash_window_options(std::optional<platform::Rgb> background) {
  return {
      .label = core::kSplashLabel,
      .title = "NelvMusic",
      .url = std::string(kSplashPage),
      .url_is_app_path = true,
      .inner_size = {220, 220},
      .resizable = false,
      .decorations = false,
      .always_on_top = true,
      .skip_taskbar = true,
      .visible = true,
      .centre = true,
      .background = background,
      .page_hidden_until_commit = true,
      .shares_process_with = core::kMainLabel,
  };
}

platform::WindowOptions main_window_options(const std::string& site_url) {
  return {
      .label = core::kMainLabel,
      .title = "NelvMusic",
      .url = site_url,
      // Loaded once the splash page has loaded: the splash is there to be
      // seen while the site loads, and its page, in the same web process,
      // paints first.
      .load_later = true,
      .inner_size = {1280, 800},
      .min_inner_size = platform::Size{960, 600},
      .visible = false,
      .initialization_script = std::string(core::embedded::desktop_flag_script)
                                   .append(integration::kMediaSessionPageScript),
      // The shell publishes the one player; the site's media session reaches
      // it through the data channel.
      .disabled_features = {integration::kEngineMediaSessionFeature},
      .data_channel =
          platform::WindowOptions::DataChannel{integration::kMediaSessionChannel,
                                               std::string(integration::kMediaSessionRelayScript),
                                               integration::kMaxDeclarationBytes},
  };
}

platform::WindowOptions mini_player_window_options(const std::string& mini_player_url) {
  return {
      .label = core::kMiniPlayerLabel,
      .title = "NelvMusic \u2014 мини-плеер",
      .url = mini_player_url,
      // Hidden until the user asks for it: its page waits for the site's
      // first load in main rather than slowing it down.
      .load_later = true,
      .inner_size = {300, 110},
      .resizable = false,
      .decorations = false,
      .always_on_top = true,
      .skip_taskbar = true,
      .visible = false,
      // Its page comes from the site too: one engine process holds both.
      .shares_process_with = core::kMainLabel,
  };
}

}  // namespace nelv::shell
