/*
 * Answers lookups by command, tray id or flag with a linear search of one constant table, whose
 * rows live as long as the program, so references and spans into it stay valid.
 */
#include "integration/logic/shell_command.hpp"

#include <algorithm>
#include <array>

namespace nelv::integration {
namespace {

// Each ShellCommand needs a row, because info() dereferences its search result without testing for
// the end. Where two rows share a tray id or flag, the first one wins.
constexpr std::array<ShellCommandInfo, 8> kCommands{{
    {ShellCommand::play_pause, "togglePlay", PageRequest::play_pause, "Play/Pause", "play_pause",
     "--play-pause"},
    {ShellCommand::next, "next", PageRequest::next, "Следующий трек", "next", "--next"},
    {ShellCommand::previous, "prev", PageRequest::previous, "Предыдущий трек", "prev",
     "--previous"},
    {ShellCommand::show_main, "", std::nullopt, "Показать NelvMusic", "show", ""},
    {ShellCommand::toggle_main, "", std::nullopt, "Показать/скрыть NelvMusic", "",
     "--toggle-window"},
    {ShellCommand::toggle_mini_player, "", std::nullopt, "Мини-плеер", "mini_player", ""},
    {ShellCommand::show_mini_player, "", std::nullopt, "", "", "--show-mini-player"},
    {ShellCommand::quit, "", std::nullopt, "Выход", "quit", ""},
}};

}  // namespace

std::span<const ShellCommandInfo> shell_commands() { return kCommands; }

const ShellCommandInfo& info(ShellCommand command) {
  return *std::ranges::find(kCommands, command, &ShellCommandInfo::command);
}

std::optional<ShellCommand> command_for_tray_id(std::string_view id) {
  // Without this, an empty `id` would match toggle_main, the first row that has no tray id.
  if (id.empty()) return std::nullopt;
  const auto found = std::ranges::find(kCommands, id, &ShellCommandInfo::tray_id);
  if (found == kCommands.end()) return std::nullopt;
  return found->command;
}

std::optional<ShellCommand> command_for_flags(std::span<const std::string> args) {
  for (const auto& arg : args) {
    // An empty argument would likewise match show_main. Unknown arguments are passed over:
    // `--other --next --previous` gives next.
    if (arg.empty()) continue;
    const auto found = std::ranges::find(kCommands, arg, &ShellCommandInfo::flag);
    if (found != kCommands.end()) return found->command;
  }
  return std::nullopt;
}

}  // namespace nelv::integration
