/*
 * Puts the shortcuts on one of two routes, both ending in the same handler. On the X11 backend
 * start grabs them at once; otherwise it sets up the portal, whose callback may later fall back to
 * the same grabs. The callbacks hold the App by reference, so it has to outlive both routes.
 */
#include "platform/global_hotkeys.hpp"

#include "platform/portal_global_shortcuts.hpp"
#include "platform/windowing.hpp"
#include "platform/x11_hotkeys.hpp"

namespace nelv::platform {

GlobalHotkeys::GlobalHotkeys(std::vector<NamedShortcut> shortcuts, std::string portal_session,
                             Handler handler, Unavailable on_unavailable)
    : shortcuts_(std::move(shortcuts)),
      portal_session_(std::move(portal_session)),
      handler_(std::move(handler)),
      on_unavailable_(std::move(on_unavailable)) {}

// Defined here, where both classes held by unique_ptr are complete; the header only declares them.
GlobalHotkeys::~GlobalHotkeys() = default;

std::expected<void, std::string> GlobalHotkeys::start(App& app) {
  // Under XWayland too the grabs see only the keys typed into XWayland's
  // windows: a Wayland session's keys go through its desktop.
  if (windowing_backend() == WindowingBackend::x11) {
    grab_on_x11(app);
    return {};
  }
  portal_ = std::make_unique<PortalGlobalShortcuts>(
      shortcuts_, portal_session_,
      [this, &app](const ShortcutEvent& event) { handler_(app, event); },
      [this, &app](const std::vector<Shortcut>& unavailable, const std::string& why) {
        // Grabs only when the portal took none: of three shortcuts, two refused are merely
        // reported, three are grabbed and reported.
        if (unavailable.size() == shortcuts_.size()) grab_on_x11(app);
        if (!unavailable.empty()) on_unavailable_(unavailable, why);
      });
  portal_->start();
  return {};
}

void GlobalHotkeys::grab_on_x11(App& app) {
  hotkeys_ = std::make_unique<X11Hotkeys>();
  for (const auto& named : shortcuts_) (void)hotkeys_->register_shortcut(named.shortcut);
  hotkeys_->listen([this, &app](const ShortcutEvent& event) { handler_(app, event); });
}

void GlobalHotkeys::exit(App&) {
  portal_.reset();
  hotkeys_.reset();
}

void GlobalHotkeys::exit_abandoned(App& app) { (void)start(app); }

}  // namespace nelv::platform
