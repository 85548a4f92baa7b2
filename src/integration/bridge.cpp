/*
 * Runs the bridge call script in a window with the method name and the fallback, passed as
 * `request`, and ignores the result.
 */
#include "integration/bridge.hpp"

#include "integration/page_scripts.hpp"

namespace nelv::integration {

void call_bridge(const platform::WindowHandle& window, std::string_view method,
                 std::string_view fallback) {
  (void)window.call_function(std::string(kBridgeCallScript),
                             {{"method", std::string(method)}, {"request", std::string(fallback)}});
}

}  // namespace nelv::integration
