#pragma once
// A window that may go before whoever holds it, for handlers and services
// that outlive it. GUI thread only, like the window itself. The handle
// expires with its window: an operation then does nothing, or fails where
// it answers, as it does on a handle that was never given a window.

#include <expected>
#include <map>
#include <memory>
#include <string>

namespace nelv::platform {

class Window;

class WindowHandle {
 public:
  // Reaches no window.
  WindowHandle() = default;
  explicit WindowHandle(Window& window);

  // Whether its window still exists.
  bool exists() const { return !alive_.expired(); }

  void show() const;
  void hide() const;
  void set_focus() const;
  // See Window::present().
  void present() const;
  void close() const;
  std::expected<bool, std::string> is_visible() const;
  std::expected<bool, std::string> is_minimized_for_close() const;
  // See Window::is_active().
  std::expected<bool, std::string> is_active() const;
  // See Window::x11_id().
  std::expected<unsigned long, std::string> x11_id() const;
  // See WebPage::call_function(). Accepted means handed to the web view (or
  // queued for it), never that it ran.
  std::expected<void, std::string> call_function(
      const std::string& body, const std::map<std::string, std::string>& arguments) const;

 private:
  Window* window() const { return exists() ? window_ : nullptr; }

  Window* window_ = nullptr;
  std::weak_ptr<const bool> alive_;
};

}  // namespace nelv::platform
