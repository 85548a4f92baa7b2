#pragma once
// The shell's system-wide shortcuts: the play/pause, next-track and
// previous-track media keys drive the page through the bridge, and
// Ctrl+Alt+V shows or hides the main window.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/global_hotkeys.hpp"
#include "platform/window_handle.hpp"

namespace nelv::integration {

struct ShortcutEntry {
  platform::Shortcut shortcut;
  // The bridge method the shortcut calls; empty for the one that toggles `main`.
  std::string_view bridge_method;
};

// Hides `main` when it is visible, else shows and focuses it. Any thread.
void toggle_main(const platform::WindowHandle& main);

// In the order they are registered and matched.
std::vector<ShortcutEntry> shortcut_table();

// Acts on presses only: the first entry of the table that matches calls its
// bridge method on `main`, or shows and focuses `main` when it is hidden and
// hides it when it is visible. Runs on the shortcut listener thread; every
// failure of a window operation is dropped.
platform::GlobalHotkeys::Handler make_shortcut_handler();

// The shortcut service with the table and the handler.
std::unique_ptr<platform::Service> make_global_shortcuts();

}  // namespace nelv::integration
