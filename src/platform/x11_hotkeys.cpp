#include "platform/x11_hotkeys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/main_thread.hpp"
#include "platform/x11_keys.hpp"

namespace nelv::platform {
namespace {

std::string unable(std::string_view why) {
  return "Unable to register hotkey: " + std::string(why);
}

std::string already_registered(const Shortcut& shortcut) {
  return "HotKey already registered: " + shortcut.description();
}

}  // namespace

X11Hotkeys::X11Hotkeys(const char* display_name)
    : connection_(X11Connection::open(display_name)),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

X11Hotkeys::~X11Hotkeys() {
  request_stop();
  if (listener_.joinable()) listener_.join();
  release_and_disconnect();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

std::expected<void, std::string> X11Hotkeys::register_shortcut(const Shortcut& shortcut) {
  if (!connection_) return {};
  const auto keysyms = keysyms_for_code(shortcut.code());
  if (keysyms.empty())
    return std::unexpected(unable("Unknown scancode for key: " + shortcut.code()));
  if (records_.contains(shortcut)) return std::unexpected(already_registered(shortcut));

  Display* display = connection_->display();
  std::vector<unsigned> keycodes;
  for (const auto keysym : keysyms) {
    const unsigned keycode = XKeysymToKeycode(display, keysym);
    if (keycode != 0 && std::ranges::find(keycodes, keycode) == keycodes.end())
      keycodes.push_back(keycode);
  }
  if (keycodes.empty())
    return std::unexpected(unable("Unable to find keycode for key: " + shortcut.code()));

  // A key with more than one keysym works when any of its keys could be
  // grabbed; the failure worth telling is that of the preferred keysym.
  const unsigned mask = modifier_mask(shortcut.modifiers());
  std::optional<std::string> first_failure;
  bool grabbed_any = false;
  for (const unsigned keycode : keycodes) {
    if (auto grabbed = grab(keycode, mask, shortcut)) {
      records_.add(keycode, mask, shortcut);
      grabbed_any = true;
    } else if (!first_failure) {
      first_failure = std::move(grabbed.error());
    }
  }
  if (grabbed_any) return {};
  return std::unexpected(std::move(*first_failure));
}

std::expected<void, std::string> X11Hotkeys::grab(unsigned keycode, unsigned mask,
                                                  const Shortcut& shortcut) {
  Display* display = connection_->display();
  const ::Window root = DefaultRootWindow(display);
  const auto masks = grab_masks(mask);
  for (std::size_t made = 0; made < masks.size(); ++made) {
    XGrabKey(display, static_cast<int>(keycode), masks[made], root, False, GrabModeAsync,
             GrabModeAsync);
    // Checked one by one, so that a refusal names this grab and the ones
    // already made can be given back: half a shortcut would act only with
    // some lock keys on.
    const auto error = connection_->sync();
    if (!error) continue;
    for (std::size_t back = 0; back < made; ++back) ungrab(keycode, masks[back]);
    connection_->sync();
    if (error->code == BadAccess) return std::unexpected(already_registered(shortcut));
    return std::unexpected(unable(error->text));
  }
  return {};
}

void X11Hotkeys::ungrab(unsigned keycode, unsigned mask) {
  Display* display = connection_->display();
  XUngrabKey(display, static_cast<int>(keycode), mask, DefaultRootWindow(display));
}

void X11Hotkeys::listen(Listener on_event) {
  if (!connection_ || wake_fd_ < 0) return;
  // Shared with the posted events, which may run after this object is gone.
  auto listener = std::make_shared<const Listener>(std::move(on_event));
  listener_ = std::thread([this, listener = std::move(listener)] {
    run(listener);
    release_and_disconnect();
  });
}

void X11Hotkeys::request_stop() {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  // Fails only when the counter is already full, which wakes the listener too.
  (void)!::write(wake_fd_, &one, sizeof one);
}

void X11Hotkeys::run(const std::shared_ptr<const Listener>& on_event) {
  // Named, so that the process's thread list shows who it is.
  pthread_setname_np(pthread_self(), "global-hotkeys");
  Display* display = connection_->display();
  // Without this a held key reaches us as press, release, press, ... and the
  // pressed flags could not tell holding from pressing again.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);

  pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  for (;;) {
    // Xlib may already hold events read along with earlier replies; poll()
    // only says when more arrive.
    while (!connection_->lost() && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      std::vector<ShortcutEvent> fired;
      if (event.type == KeyPress) {
        fired = records_.press(event.xkey.keycode, event.xkey.state);
      } else if (event.type == KeyRelease) {
        fired = records_.release(event.xkey.keycode);
      }
      for (const auto& shortcut_event : fired)
        post([on_event, shortcut_event] { (*on_event)(shortcut_event); });
    }
    if (connection_->lost()) return;
    if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
    if (waits[1].revents != 0) return;
  }
}

void X11Hotkeys::release_and_disconnect() {
  if (!connection_) return;
  if (!connection_->lost()) {
    for (const auto& grab : records_.grabs())
      for (const unsigned mask : grab_masks(grab.mask)) ungrab(grab.keycode, mask);
    connection_->sync();
  }
  connection_.reset();
}

}  // namespace nelv::platform
