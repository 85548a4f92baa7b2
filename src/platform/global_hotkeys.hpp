#pragma once
// The global-shortcut service: key combinations that act whatever window has
// the focus. The shortcuts are fixed when the service is made, registered when
// the application starts and held until it ends. The handler runs on the
// service's own listener thread, never on the GUI thread.

#include <functional>
#include <memory>
#include <vector>

#include "platform/logic/global_hotkey_shortcut.hpp"
#include "platform/service.hpp"

namespace nelv::platform {

class X11Hotkeys;

class GlobalHotkeys : public Service {
 public:
  using Handler = std::function<void(App&, const ShortcutEvent&)>;

  GlobalHotkeys(std::vector<Shortcut> shortcuts, Handler handler);
  ~GlobalHotkeys() override;

  std::string_view name() const override { return "global-shortcut"; }
  // Registers the shortcuts in order. One that cannot be registered (another
  // client holds the combination, the keyboard lacks the key) is left out
  // silently and costs only itself, so the start never fails.
  std::expected<void, std::string> start(App& app) override;
  // Ends the listener and releases every grab before the process ends.
  void exit(App&) override;

 private:
  std::vector<Shortcut> shortcuts_;
  Handler handler_;
  std::unique_ptr<X11Hotkeys> hotkeys_;
};

}  // namespace nelv::platform
