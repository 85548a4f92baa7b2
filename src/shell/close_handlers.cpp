/*
 * Builds close-request handlers that hide the window, then run the follow-up if there is one, and
 * return true.
 */
#include "shell/close_handlers.hpp"

namespace nelv::shell {

platform::Window::CloseRequestHandler hide_on_close() { return hide_on_close(nullptr); }

platform::Window::CloseRequestHandler hide_on_close(std::function<void()> after_hide) {
  return [after_hide = std::move(after_hide)](platform::Window& window) {
    window.hide();
    if (after_hide) after_hide();
    return true;
  };
}

}  // namespace nelv::shell
