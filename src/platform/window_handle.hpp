#pragma once
// A window named by its label, for handlers that outlive no window in
// particular. GUI thread only, like the window itself. An operation on a
// window that no longer exists does nothing, or fails where it answers.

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
  std::expected<bool, std::string> is_visible() const;
  std::expected<bool, std::string> is_minimized_for_close() const;
  // See WebPage::call_function(). Accepted means handed to the web view (or
  // queued for it), never that it ran.
  std::expected<void, std::string> call_function(
      const std::string& body, const std::map<std::string, std::string>& arguments) const;

 private:
  App* app_;
  std::string label_;
};

}  // namespace nelv::platform
