#pragma once
// A window named by its label, usable from any thread. Every operation is
// carried out on the GUI thread: at once when called there, else posted. An
// operation on a window that no longer exists fails.

#include <expected>
#include <map>
#include <string>

namespace nelv::platform {

class App;

class WindowHandle {
 public:
  WindowHandle(App& app, std::string label) : app_(&app), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  App& app() const { return *app_; }

  void show() const;
  void hide() const;
  void set_focus() const;
  // See Window::present().
  void present() const;
  void close() const;
  // Waits for the GUI thread's answer when called from another thread.
  std::expected<bool, std::string> is_visible() const;
  std::expected<bool, std::string> is_minimized_for_close() const;
  // See Window::call_function(). Accepted means handed to the web view (or
  // queued for it), never that it ran.
  std::expected<void, std::string> call_function(
      std::string body, std::map<std::string, std::string> arguments) const;

 private:
  App* app_;
  std::string label_;
};

}  // namespace nelv::platform
