#include "integration/media_shortcuts.hpp"

#include <algorithm>

#include "core/window_labels.hpp"
#include "integration/bridge.hpp"
#include "platform/application.hpp"
#include "platform/diagnostics.hpp"

namespace nelv::integration {

void toggle_main(const platform::WindowHandle& main) {
  // A failed query counts as hidden: showing a window that was visible does
  // no harm, hiding one the user wanted would. A main minimised for a close
  // (no tray to hide it in) is closed too: the key brings it back.
  const auto visible = main.is_visible();
  const auto closed = main.is_minimized_for_close();
  if (visible.value_or(false) && !closed.value_or(true)) {
    main.hide();
    return;
  }
  main.present();
}

std::vector<ShortcutEntry> shortcut_table() {
  using platform::Modifiers;
  using platform::Shortcut;
  return {
      {Shortcut(Modifiers{}, "MediaPlayPause"), "togglePlay", CommandLineAction::play_pause,
       "Play/Pause"},
      {Shortcut(Modifiers{}, "MediaTrackNext"), "next", CommandLineAction::next, "Следующий трек"},
      {Shortcut(Modifiers{}, "MediaTrackPrevious"), "prev", CommandLineAction::previous,
       "Предыдущий трек"},
      {Shortcut(Modifiers{.control = true, .alt = true}, "KeyV"), "",
       CommandLineAction::toggle_window, "Показать/скрыть NelvMusic"},
  };
}

platform::GlobalHotkeys::Handler make_shortcut_handler() {
  return [table = shortcut_table()](platform::App& app, const platform::ShortcutEvent& event) {
    if (event.state != platform::KeyState::pressed) return;
    const auto main = app.window(core::kMainLabel);
    if (!main) return;
    const auto entry = std::ranges::find(table, event.shortcut, &ShortcutEntry::shortcut);
    if (entry == table.end()) return;
    if (entry->bridge_method.empty()) {
      toggle_main(*main);
    } else {
      call_bridge(*main, entry->bridge_method);
    }
  };
}

std::string unavailable_shortcuts_text(const std::vector<platform::Shortcut>& unavailable,
                                       const std::string& why) {
  std::string keys;
  std::string commands;
  for (const auto& entry : shortcut_table()) {
    if (std::ranges::find(unavailable, entry.shortcut) == unavailable.end()) continue;
    const std::string separator = keys.empty() ? "" : ", ";
    keys += separator + entry.shortcut.description();
    commands += separator + "nelvmusic " + std::string(command_line_flag(entry.action)) + " (" +
                std::string(entry.description) + ")";
  }
  return "NelvMusic: these global shortcuts do not act system-wide: " + keys + " (" + why +
         ").\nThe desktop's own keyboard shortcut settings can run " + commands +
         " instead; the media keys also reach the shell through MPRIS where the desktop handles "
         "them.";
}

std::unique_ptr<platform::Service> make_global_shortcuts() {
  std::vector<platform::NamedShortcut> shortcuts;
  for (const auto& entry : shortcut_table()) {
    // The flag without its dashes: an id that stays the same from one start to the next.
    shortcuts.push_back({entry.shortcut, std::string(command_line_flag(entry.action).substr(2)),
                         std::string(entry.description)});
  }
  return std::make_unique<platform::GlobalHotkeys>(
      std::move(shortcuts), "nelvmusic", make_shortcut_handler(),
      [](const std::vector<platform::Shortcut>& unavailable, const std::string& why) {
        platform::report_to_user(unavailable_shortcuts_text(unavailable, why));
      });
}

}  // namespace nelv::integration
