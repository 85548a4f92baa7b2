#include "integration/media_shortcuts.hpp"

#include <algorithm>

#include "core/window_labels.hpp"
#include "integration/bridge.hpp"
#include "platform/application.hpp"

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
      {Shortcut(Modifiers{}, "MediaPlayPause"), "togglePlay"},
      {Shortcut(Modifiers{}, "MediaTrackNext"), "next"},
      {Shortcut(Modifiers{}, "MediaTrackPrevious"), "prev"},
      {Shortcut(Modifiers{.control = true, .alt = true}, "KeyV"), ""},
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

std::unique_ptr<platform::Service> make_global_shortcuts() {
  std::vector<platform::Shortcut> shortcuts;
  for (const auto& entry : shortcut_table()) shortcuts.push_back(entry.shortcut);
  return std::make_unique<platform::GlobalHotkeys>(std::move(shortcuts), make_shortcut_handler());
}

}  // namespace nelv::integration
