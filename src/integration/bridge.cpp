/*
 * Turns a method name into a guarded script and hands it to the window, discarding what
 * evaluate_script returns.
 */
#include "integration/bridge.hpp"

namespace nelv::integration {

std::string bridge_script(std::string_view method) {
  std::string script = "window.__nelvDesktopBridge && window.__nelvDesktopBridge.";
  script += method;
  script += "()";
  return script;
}

void call_bridge(const platform::WindowHandle& window, std::string_view method) {
  (void)window.evaluate_script(bridge_script(method));
}

}  // namespace nelv::integration
