#include "platform/window_handle.hpp"

#include "platform/application.hpp"

namespace nelv::platform {
namespace {

// Runs `operation` against the window if it still exists.
template <typename Operation>
void with_window(App& app, const std::string& label, Operation operation) {
  if (Window* window = app.find_window(label)) operation(*window);
}

// Answers `question` about the window if it still exists.
template <typename Question>
std::expected<bool, std::string> ask(App& app, const std::string& label, Question question) {
  if (const Window* window = app.find_window(label)) return question(*window);
  return std::unexpected("window not found");
}

}  // namespace

void WindowHandle::show() const {
  with_window(*app_, label_, [](Window& w) { w.show(); });
}

void WindowHandle::hide() const {
  with_window(*app_, label_, [](Window& w) { w.hide(); });
}

void WindowHandle::set_focus() const {
  with_window(*app_, label_, [](Window& w) { w.set_focus(); });
}

void WindowHandle::present() const {
  with_window(*app_, label_, [](Window& w) { w.present(); });
}

void WindowHandle::close() const {
  with_window(*app_, label_, [](Window& w) { w.close(); });
}

std::expected<bool, std::string> WindowHandle::is_visible() const {
  return ask(*app_, label_, [](const Window& w) { return w.is_visible(); });
}

std::expected<bool, std::string> WindowHandle::is_minimized_for_close() const {
  return ask(*app_, label_, [](const Window& w) { return w.is_minimized_for_close(); });
}

std::expected<void, std::string> WindowHandle::call_function(
    const std::string& body, const std::map<std::string, std::string>& arguments) const {
  Window* window = app_->find_window(label_);
  if (!window) return std::unexpected("window not found");
  window->page().call_function(body, arguments);
  return {};
}

}  // namespace nelv::platform
