#pragma once
// The global-shortcut service: key combinations that act whatever window has
// the focus. The shortcuts are fixed when the service is made, registered when
// the application starts and held until it ends.
//
// In a Wayland session no client may grab keys, so the shortcuts go to the
// desktop through its portal, which lists them in the desktop's own shortcut
// settings; elsewhere they are grabbed on the X server. Where the portal
// cannot take them, the X11 grabs are the fallback: under XWayland they act
// only while one of its windows has the keyboard.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/logic/global_hotkey_shortcut.hpp"
#include "platform/service.hpp"

namespace nelv::platform {

class PortalGlobalShortcuts;
class X11Hotkeys;

class GlobalHotkeys : public Service {
 public:
  // Runs on the GUI thread, whichever way the shortcut came.
  using Handler = std::function<void(App&, const ShortcutEvent&)>;
  // Told once, on the GUI thread, of the shortcuts that do not act
  // system-wide and why.
  using Unavailable = std::function<void(const std::vector<Shortcut>&, const std::string& why)>;

  // `portal_session` names the desktop portal's session: the same on every
  // start, so the desktop keeps the user's keys under it.
  GlobalHotkeys(std::vector<NamedShortcut> shortcuts, std::string portal_session, Handler handler,
                Unavailable on_unavailable);
  ~GlobalHotkeys() override;

  std::string_view name() const override { return "global-shortcut"; }
  // Registers the shortcuts in order. On X11 one that cannot be registered
  // (another client holds the combination, the keyboard lacks the key) is
  // left out silently and costs only itself; through the portal the answer
  // comes later. Either way the start never fails.
  std::expected<void, std::string> start(App& app) override;
  // Ends the listener and releases every grab before the process ends.
  void exit(App&) override;
  // Registers the shortcuts again.
  void exit_abandoned(App& app) override;

 private:
  void grab_on_x11(App& app);

  std::vector<NamedShortcut> shortcuts_;
  std::string portal_session_;
  Handler handler_;
  Unavailable on_unavailable_;
  std::unique_ptr<PortalGlobalShortcuts> portal_;
  std::unique_ptr<X11Hotkeys> hotkeys_;
};

}  // namespace nelv::platform
