#include "integration/command_line_actions.hpp"

#include <array>
#include <utility>

#include "core/window_labels.hpp"
#include "integration/bridge.hpp"
#include "integration/media_shortcuts.hpp"

namespace nelv::integration {
namespace {

constexpr std::array<std::pair<std::string_view, CommandLineAction>, 5> kActions{{
    {"--play-pause", CommandLineAction::play_pause},
    {"--next", CommandLineAction::next},
    {"--previous", CommandLineAction::previous},
    {"--toggle-window", CommandLineAction::toggle_window},
    {"--show-mini-player", CommandLineAction::show_mini_player},
}};

}  // namespace

std::optional<CommandLineAction> command_line_action(std::span<const std::string> args) {
  for (const auto& arg : args)
    for (const auto& [flag, action] : kActions)
      if (arg == flag) return action;
  return std::nullopt;
}

std::string_view command_line_flag(CommandLineAction action) {
  for (const auto& [flag, named] : kActions)
    if (named == action) return flag;
  return {};
}

bool wants_help(std::span<const std::string> args) {
  for (const auto& arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}

std::string command_line_help(std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  text +=
      " [ACTION]\n"
      "\n"
      "NelvMusic Desktop. Started again while it runs, it acts in the running shell\n"
      "instead of showing its window; started with an action and no shell running,\n"
      "it starts the shell.\n"
      "\n"
      "Actions:\n"
      "  --play-pause        play or pause the current track\n"
      "  --next              skip to the next track\n"
      "  --previous          go back to the previous track\n"
      "  --toggle-window     show the main window, or hide it when it is shown\n"
      "  --show-mini-player  show the mini-player\n"
      "  -h, --help          show this text and exit\n"
      "\n"
      "Bind the actions to keyboard shortcuts in the desktop's settings where the\n"
      "media keys do not reach the shell, e.g. the command \"nelvmusic --next\".\n";
  return text;
}

void CommandLineActions::perform(platform::App& app, CommandLineAction action) const {
  const auto main = app.window(core::kMainLabel);
  if (!main) return;
  switch (action) {
    case CommandLineAction::play_pause:
      call_bridge(*main, "togglePlay");
      break;
    case CommandLineAction::next:
      call_bridge(*main, "next");
      break;
    case CommandLineAction::previous:
      call_bridge(*main, "prev");
      break;
    case CommandLineAction::toggle_window:
      toggle_main(*main);
      break;
    case CommandLineAction::show_mini_player:
      if (const auto mini_player = app.window(core::kMiniPlayerLabel)) {
        mini_player->show();
        if (mini_player_item_) mini_player_item_->set_checked(true);
      }
      break;
  }
}

}  // namespace nelv::integration
