#pragma once
// The shell's system-wide shortcuts: the play/pause, next-track and
// previous-track media keys drive the page through the bridge, and
// Ctrl+Alt+V shows or hides the main window.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "integration/command_line_actions.hpp"
#include "platform/global_hotkeys.hpp"
#include "platform/window_handle.hpp"

namespace nelv::integration {

struct ShortcutEntry {
  platform::Shortcut shortcut;
  // The bridge method the shortcut calls; empty for the one that toggles `main`.
  std::string_view bridge_method;
  // The command-line action that does the same, for desktops that cannot
  // take the shortcut; its flag names the shortcut in the desktop's settings.
  CommandLineAction action;
  // What the desktop's shortcut settings show.
  std::string_view description;
};

// Hides `main` when it is visible, else shows and focuses it. Any thread.
void toggle_main(const platform::WindowHandle& main);

// In the order they are registered and matched.
std::vector<ShortcutEntry> shortcut_table();

// Acts on presses only: the first entry of the table that matches calls its
// bridge method on `main`, or shows and focuses `main` when it is hidden and
// hides it when it is visible. Runs on the X11 listener thread or, for the
// desktop portal's shortcuts, on the GUI thread; every failure of a window
// operation is dropped.
platform::GlobalHotkeys::Handler make_shortcut_handler();

// What the user reads on standard error when shortcuts cannot act
// system-wide: which, and the commands the desktop's own shortcut settings
// can run instead.
std::string unavailable_shortcuts_text(const std::vector<platform::Shortcut>& unavailable,
                                       const std::string& why);

// The shortcut service with the table and the handler.
std::unique_ptr<platform::Service> make_global_shortcuts();

}  // namespace nelv::integration
