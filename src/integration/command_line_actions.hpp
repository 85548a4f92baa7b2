#pragma once
// The command line's own words: the usage text. The actions it names are
// shell commands (integration/logic/shell_command.hpp), handed to the
// running shell through the single-instance handoff, for desktops where no
// global key grab works (Wayland): `nelvmusic --next` bound to a desktop
// shortcut.

#include <span>
#include <string>
#include <string_view>

namespace nelv::integration {

// True when the arguments ask for the usage text.
bool wants_help(std::span<const std::string> args);
// The usage text, listing the actions.
std::string command_line_help(std::string_view program);

}  // namespace nelv::integration
