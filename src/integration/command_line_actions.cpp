/*
 * Recognises a request for the usage text and builds that text around the program name passed in.
 */
#include "integration/command_line_actions.hpp"

namespace nelv::integration {

bool wants_help(std::span<const std::string> args) {
  // Arguments are compared whole and case-sensitively, so "--help=x" does not count, and an empty
  // list gives false.
  for (const auto& arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}

std::string command_line_help(std::string_view program) {
  std::string text = "Usage: ";
  text += program;
  // The action names are plain text here, not taken from the code that handles the commands, so an
  // action renamed there has to be changed here by hand.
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

}  // namespace nelv::integration
