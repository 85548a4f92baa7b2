#pragma once
// Actions named on the command line, for desktops where no global key grab
// works (Wayland): `nelvmusic --next` bound to a desktop shortcut reaches the
// running shell through the single-instance handoff.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/application.hpp"
#include "platform/menu.hpp"
#include "platform/service.hpp"

namespace nelv::integration {

enum class CommandLineAction { play_pause, next, previous, toggle_window, show_mini_player };

// The action the first argument that names one asks for; `args` without the
// program name.
std::optional<CommandLineAction> command_line_action(std::span<const std::string> args);

// The flag that names `action` ("--toggle-window").
std::string_view command_line_flag(CommandLineAction action);

// True when the arguments ask for the usage text.
bool wants_help(std::span<const std::string> args);
// The usage text, listing the actions.
std::string command_line_help(std::string_view program);

// Carries the actions out in the running shell. A service only so that the
// handoff and the setup step can find it.
class CommandLineActions final : public platform::Service {
 public:
  std::string_view name() const override { return "command-line actions"; }
  std::expected<void, std::string> start(platform::App&) override { return {}; }

  // The tray's "Мини-плеер" item, kept in step when the mini-player is shown.
  void set_mini_player_item(const platform::CheckItemHandle& item) { mini_player_item_ = item; }

  // GUI thread. Play/pause, next and previous call the page's bridge as the
  // tray does; toggle-window shows and focuses `main` or hides it;
  // show-mini-player shows the mini-player without the focus.
  void perform(platform::App& app, CommandLineAction action) const;

 private:
  std::optional<platform::CheckItemHandle> mini_player_item_;
};

}  // namespace nelv::integration
