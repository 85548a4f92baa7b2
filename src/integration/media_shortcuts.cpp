/*
 * Defines the global shortcuts and connects them to shell commands. The same table feeds the
 * registration, the handler and the message about unavailable keys, so a change to an entry
 * reaches all three.
 */
#include "integration/media_shortcuts.hpp"

#include <algorithm>

#include "platform/application.hpp"
#include "platform/diagnostics.hpp"

namespace nelv::integration {

// The shortcut is the lookup key and the first match wins, so each one may appear only once.
std::vector<ShortcutEntry> shortcut_table() {
  using platform::Modifiers;
  using platform::Shortcut;
  return {
      {Shortcut(Modifiers{}, "MediaPlayPause"), ShellCommand::play_pause, "play-pause"},
      {Shortcut(Modifiers{}, "MediaTrackNext"), ShellCommand::next, "next"},
      {Shortcut(Modifiers{}, "MediaTrackPrevious"), ShellCommand::previous, "previous"},
      {Shortcut(Modifiers{.control = true, .alt = true}, "KeyV"), ShellCommand::toggle_main,
       "toggle-window"},
  };
}

platform::GlobalHotkeys::Handler make_shortcut_handler(const ShellCommands& commands) {
  // The table is copied into the handler but commands is held by reference, so it must outlive the
  // returned handler.
  return [&commands, table = shortcut_table()](platform::App& app,
                                               const platform::ShortcutEvent& event) {
    // Acting on the release too would run a toggle twice per key press and undo it.
    if (event.state != platform::KeyState::pressed) return;
    const auto entry = std::ranges::find(table, event.shortcut, &ShortcutEntry::shortcut);
    if (entry != table.end()) commands.perform(app, entry->command);
  };
}

std::string unavailable_shortcuts_text(const std::vector<platform::Shortcut>& unavailable,
                                       const std::string& why) {
  std::string keys;
  std::string commands;
  for (const auto& entry : shortcut_table()) {
    if (std::ranges::find(unavailable, entry.shortcut) == unavailable.end()) continue;
    // Both lists grow together, so the emptiness of keys decides the separator for commands as
    // well: nothing before the first entry, a comma before later ones.
    const std::string separator = keys.empty() ? "" : ", ";
    keys += separator + entry.shortcut.description();
    const ShellCommandInfo& command = info(entry.command);
    commands += separator + "nelvmusic " + std::string(command.flag) + " (" +
                std::string(command.label) + ")";
  }
  return "NelvMusic: these global shortcuts do not act system-wide: " + keys + " (" + why +
         ").\nThe desktop's own keyboard shortcut settings can run " + commands +
         " instead; the media keys also reach the shell through MPRIS where the desktop handles "
         "them.";
}

// The commands must outlive the returned object, whose handler refers to them. Unavailable
// shortcuts are reported to the user through the callback, not returned to the caller.
platform::GlobalHotkeys make_global_shortcuts(const ShellCommands& commands) {
  std::vector<platform::NamedShortcut> shortcuts;
  for (const auto& entry : shortcut_table()) {
    shortcuts.push_back(
        {entry.shortcut, std::string(entry.id), std::string(info(entry.command).label)});
  }
  return platform::GlobalHotkeys(
      std::move(shortcuts), "nelvmusic", make_shortcut_handler(commands),
      [](const std::vector<platform::Shortcut>& unavailable, const std::string& why) {
        platform::report_to_user(unavailable_shortcuts_text(unavailable, why));
      });
}

}  // namespace nelv::integration
