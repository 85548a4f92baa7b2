#include "platform/global_hotkeys.hpp"

#include <glib.h>

#include "platform/x11_hotkeys.hpp"

namespace nelv::platform {

GlobalHotkeys::GlobalHotkeys(std::vector<Shortcut> shortcuts, Handler handler)
    : shortcuts_(std::move(shortcuts)), handler_(std::move(handler)) {}

GlobalHotkeys::~GlobalHotkeys() = default;

std::expected<void, std::string> GlobalHotkeys::start(App& app) {
  hotkeys_ = std::make_unique<X11Hotkeys>();
  for (const auto& shortcut : shortcuts_) (void)hotkeys_->register_shortcut(shortcut);
  hotkeys_->listen([this, &app](const ShortcutEvent& event) { handler_(app, event); },
                   [] { g_main_context_wakeup(nullptr); });
  return {};
}

void GlobalHotkeys::exit(App&) {
  if (!hotkeys_) return;
  hotkeys_->request_stop();
  // The handler may be waiting for the GUI thread to answer a query, so keep
  // answering while the listener winds down; it wakes us when it has ended.
  while (!hotkeys_->finished()) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace nelv::platform
