#pragma once
// Shortcuts grabbed on the X server's root window, listened for on a thread
// of their own and reported on the GUI thread. Without an X server every registration succeeds and
// nothing ever fires, so a session without X11 still runs.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/logic/global_hotkey_shortcut.hpp"
#include "platform/x11_connection.hpp"
#include "platform/x11_hotkey_records.hpp"

namespace nelv::platform {

class X11Hotkeys {
 public:
  using Listener = std::function<void(const ShortcutEvent&)>;

  // Connects to `display_name` ($DISPLAY when null).
  explicit X11Hotkeys(const char* display_name = nullptr);
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;
  // Stops the listener and releases every grab.
  ~X11Hotkeys();

  // Before listen() only. Grabs the shortcut's key on the root window, with
  // and without Num Lock and Caps Lock, or fails with a text saying why.
  std::expected<void, std::string> register_shortcut(const Shortcut& shortcut);

  // Starts the listener thread, which posts every press and release of a
  // registered shortcut to the GUI thread, where `on_event` is called. The
  // listener never waits for the GUI thread, so ending it never does either.
  void listen(Listener on_event);

 private:
  std::expected<void, std::string> grab(unsigned keycode, unsigned mask, const Shortcut& shortcut);
  void ungrab(unsigned keycode, unsigned mask);
  void request_stop();
  void run(const std::shared_ptr<const Listener>& on_event);
  void release_and_disconnect();

  std::unique_ptr<X11Connection> connection_;
  X11HotkeyRecords records_;
  int wake_fd_ = -1;
  std::thread listener_;
};

}  // namespace nelv::platform
