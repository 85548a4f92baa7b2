#pragma once
// Global shortcuts registered with the desktop through the XDG desktop
// portal (org.freedesktop.portal.GlobalShortcuts), for Wayland sessions, where
// no client may grab keys itself. The desktop lists them in its own shortcut
// settings under their descriptions, where the user can bind other keys.
//
// Everything runs on the GUI thread's main context, asynchronously: the
// portal may take its time (it may ask the user), and nothing here waits.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/logic/global_hotkey_shortcut.hpp"

namespace nelv::platform {

class PortalGlobalShortcuts {
 public:
  using Listener = std::function<void(const ShortcutEvent&)>;
  // The shortcuts the desktop did not take and why; all of them when the
  // portal cannot be used at all, none when every one was taken.
  using Settled =
      std::function<void(const std::vector<Shortcut>& unavailable, const std::string& why)>;

  // `session_token` names the portal session; it stays the same from one
  // start to the next, since a desktop may keep the user's keys under it.
  PortalGlobalShortcuts(std::vector<NamedShortcut> shortcuts, std::string session_token,
                        Listener on_event, Settled on_settled);
  // Ends every subscription and pending call; the portal closes the session
  // when our connection goes.
  ~PortalGlobalShortcuts();
  PortalGlobalShortcuts(const PortalGlobalShortcuts&) = delete;
  PortalGlobalShortcuts& operator=(const PortalGlobalShortcuts&) = delete;

  // Connects and registers; `on_settled` runs once when that is over, and
  // `on_event` for every press and release from then on.
  void start();

  struct Registration;

 private:
  std::shared_ptr<Registration> registration_;
};

}  // namespace nelv::platform
