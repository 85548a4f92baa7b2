#pragma once
// Carries out the shell's commands: the one place the tray, the global
// shortcuts, the media player, the command line and a later start all
// dispatch through.

#include <optional>

#include "integration/logic/shell_command.hpp"
#include "platform/application.hpp"
#include "platform/menu.hpp"

namespace nelv::integration {

class ShellCommands {
 public:
  // The tray's "Мини-плеер" item, kept in step when a command shows or hides
  // the mini-player.
  void set_mini_player_item(const platform::CheckItemHandle& item) { mini_player_item_ = item; }

  // GUI thread. Does nothing before `main` exists. Play/pause, next and
  // previous call the page's bridge; show-main shows and focuses `main`
  // (see Window::present());
  // toggle-main hides a visible `main` and shows and focuses a hidden one;
  // the mini-player is shown without the focus; quit is an orderly exit.
  // Every failure of a window operation is dropped.
  void perform(platform::App& app, ShellCommand command) const;

 private:
  std::optional<platform::CheckItemHandle> mini_player_item_;
};

}  // namespace nelv::integration
