#pragma once
// The tray icon and its menu: the user's permanent handle on the shell, since
// closing the main window only hides it.

#include <expected>
#include <functional>
#include <string>

#include "integration/auto_launch.hpp"
#include "integration/shell_commands.hpp"
#include "platform/application.hpp"

namespace nelv::integration {

struct TrayMenuHooks {
  // Called as soon as the "mini_player" check item exists, so the
  // mini-player's close handling can clear it.
  std::function<void(platform::CheckItemHandle)> mini_player_item_created;
  // Starts a user-initiated update check without waiting for it.
  std::function<void()> check_updates;
};

// Builds the eleven-entry menu and the tray icon; the items of shell
// commands are carried out by `commands`, which also keeps the mini-player's
// item, and the autostart item turns `launch` on and off. Fails when an item,
// the menu or the icon cannot be created.
std::expected<void, std::string> build_tray(platform::App& app, ShellCommands& commands,
                                            const AutoLaunch& launch, TrayMenuHooks hooks);

}  // namespace nelv::integration
