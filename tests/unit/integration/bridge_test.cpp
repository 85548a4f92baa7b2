/*
 * Pins the exact script text that bridge_script gives for three methods. The && guard keeps the
 * call from throwing on a page where window has no bridge object.
 */
#include "integration/bridge.hpp"

#include <gtest/gtest.h>

namespace nelv::integration {
namespace {

TEST(BridgeScript, IsTheGuardedOneLineCallOfTheMethod) {
  const struct {
    const char* method;
    const char* script;
  } cases[] = {
      {"togglePlay", "window.__nelvDesktopBridge && window.__nelvDesktopBridge.togglePlay()"},
      {"next", "window.__nelvDesktopBridge && window.__nelvDesktopBridge.next()"},
      {"prev", "window.__nelvDesktopBridge && window.__nelvDesktopBridge.prev()"},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge_script(c.method), c.script) << c.method;
}

}  // namespace
}  // namespace nelv::integration
