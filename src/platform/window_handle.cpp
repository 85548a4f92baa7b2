/*
 * Forwards calls to a window that may already be gone. Each call gets its pointer afresh from
 * window(), which is null once the window's `alive_` token has expired, so no pointer is kept
 * between calls. Commands then go through with_window(), which drops them silently, and questions
 * through ask(), which turns the missing window into an error.
 */
#include "platform/window_handle.hpp"

#include "platform/window.hpp"

namespace nelv::platform {
namespace {

// Runs `operation` against the window if it still exists.
template <typename Operation>
void with_window(Window* window, Operation operation) {
  if (window) operation(*window);
}

// Answers `question` about the window if it still exists.
template <typename Question>
auto ask(const Window* window, Question question)
    -> std::expected<decltype(question(*window)), std::string> {
  // The plain answer converts into the expected, so a false from the window stays distinct from
  // "window not found".
  if (window) return question(*window);
  return std::unexpected("window not found");
}

}  // namespace

// Holds the token weakly: copies of the handle never keep it alive past the window's destruction.
WindowHandle::WindowHandle(Window& window) : window_(&window), alive_(window.alive_) {}

void WindowHandle::show() const {
  with_window(window(), [](Window& w) { w.show(); });
}

void WindowHandle::hide() const {
  with_window(window(), [](Window& w) { w.hide(); });
}

void WindowHandle::set_focus() const {
  with_window(window(), [](Window& w) { w.set_focus(); });
}

void WindowHandle::present() const {
  with_window(window(), [](Window& w) { w.present(); });
}

void WindowHandle::close() const {
  with_window(window(), [](Window& w) { w.close(); });
}

std::expected<bool, std::string> WindowHandle::is_visible() const {
  return ask(window(), [](const Window& w) { return w.is_visible(); });
}

std::expected<bool, std::string> WindowHandle::is_minimized_for_close() const {
  return ask(window(), [](const Window& w) { return w.is_minimized_for_close(); });
}

std::expected<bool, std::string> WindowHandle::is_active() const {
  return ask(window(), [](const Window& w) { return w.is_active(); });
}

std::expected<unsigned long, std::string> WindowHandle::x11_id() const {
  return ask(window(), [](const Window& w) { return w.x11_id(); });
}

std::expected<void, std::string> WindowHandle::call_function(
    const std::string& body, const std::map<std::string, std::string>& arguments) const {
  Window* reached = window();
  if (!reached) return std::unexpected("window not found");
  // page() dereferences the window's page, so add_page() must have run before this.
  reached->page().call_function(body, arguments);
  return {};
}

}  // namespace nelv::platform
