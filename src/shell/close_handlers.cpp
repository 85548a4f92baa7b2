/*
 * Builds close handlers that put the window away and always return true.
 */
#include "shell/close_handlers.hpp"

namespace nelv::shell {

platform::Window::CloseRequestHandler hide_to_tray_on_close(const platform::App& app) {
  // Holds `app` by reference, so it must outlive the handler.
  return [&app](platform::Window& window) {
    if (app.has_tray_host()) {
      window.hide();
    } else {
      window.minimize_for_close();
    }
    return true;
  };
}

platform::Window::CloseRequestHandler hide_on_close(std::function<void()> after_hide) {
  return [after_hide = std::move(after_hide)](platform::Window& window) {
    window.hide();
    // Calling an empty `after_hide` would throw.
    if (after_hide) after_hide();
    return true;
  };
}

}  // namespace nelv::shell
