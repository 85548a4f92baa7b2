#pragma once
// The shell's system-wide shortcuts: the play/pause, next-track and
// previous-track media keys drive the page through the bridge, and
// Ctrl+Alt+V shows or hides the main window.

#include <string>
#include <string_view>
#include <vector>

#include "integration/shell_commands.hpp"
#include "platform/global_hotkeys.hpp"

namespace nelv::integration {

struct ShortcutEntry {
  platform::Shortcut shortcut;
  // Its command's label is what the desktop's shortcut settings show, and
  // its command-line flag, for desktops that cannot take the shortcut, names
  // it there.
  ShellCommand command;
  // The desktop keeps the user's choice of keys under this id from one start
  // to the next: it never changes.
  std::string_view id;
};

// In the order they are registered and matched.
std::vector<ShortcutEntry> shortcut_table();

// Acts on presses only: the first entry of the table that matches has its
// command carried out.
platform::GlobalHotkeys::Handler make_shortcut_handler(const ShellCommands& commands);

// What the user reads on standard error when shortcuts cannot act
// system-wide: which, and the commands the desktop's own shortcut settings
// can run instead.
std::string unavailable_shortcuts_text(const std::vector<platform::Shortcut>& unavailable,
                                       const std::string& why);

// The shortcut service with the table and the handler.
platform::GlobalHotkeys make_global_shortcuts(const ShellCommands& commands);

}  // namespace nelv::integration
