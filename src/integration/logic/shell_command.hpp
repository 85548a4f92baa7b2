#pragma once
// The things a user can ask of the shell, whichever way the asking comes: a
// tray item, a global shortcut, the desktop's media widgets, or a
// command-line flag a later start hands over. One table holds each command's
// bridge method, its label and the names it goes by.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "integration/logic/page_call.hpp"

namespace nelv::integration {

enum class ShellCommand {
  play_pause,
  next,
  previous,
  show_main,
  toggle_main,
  toggle_mini_player,
  show_mini_player,
  quit,
};

struct ShellCommandInfo {
  ShellCommand command;
  // The method of the page's bridge the command calls; empty for the
  // commands that act on the windows.
  std::string_view bridge_method;
  // What the command asks of the page's playback, where the page's bridge
  // lacks the method (see page_call()); none for the window commands.
  std::optional<PageRequest> page_request;
  // What the tray and the desktop's shortcut settings show; empty for a
  // command shown nowhere.
  std::string_view label;
  // The tray item's id; empty for a command the tray does not offer.
  std::string_view tray_id;
  // The command-line flag ("--toggle-window"); empty for a command the
  // command line does not name.
  std::string_view flag;
};

// Every command, in table order.
std::span<const ShellCommandInfo> shell_commands();
const ShellCommandInfo& info(ShellCommand command);

std::optional<ShellCommand> command_for_tray_id(std::string_view id);
// The command the first argument that names one asks for; `args` without
// the program name.
std::optional<ShellCommand> command_for_flags(std::span<const std::string> args);

}  // namespace nelv::integration
