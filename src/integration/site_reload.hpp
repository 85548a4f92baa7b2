#pragma once
// Brings the site back in a window after its load failed for a network
// reason: when the network returns, on a backoff while the failure is on
// screen and once a minute while it is not. These reloads are the shell's
// own, quiet ones; the user's reload (the keys) is not.

#include <memory>
#include <string>

#include "integration/logic/reload_backoff.hpp"
#include "platform/network_monitor.hpp"
#include "platform/timer.hpp"
#include "platform/window.hpp"

namespace nelv::integration {

class SiteReload {
 public:
  // Follows `window`'s loads and visibility for as long as its web view lives.
  static std::shared_ptr<SiteReload> attach(platform::Window& window);

  explicit SiteReload(platform::Window& window);
  SiteReload(const SiteReload&) = delete;
  SiteReload& operator=(const SiteReload&) = delete;

  // The user's reload: of the page shown, or of the one that failed.
  void reload();

 private:
  void apply(const ReloadSteps& steps);

  platform::Window& window_;
  platform::NetworkMonitor monitor_;
  ReloadBackoff backoff_;
  platform::Timer timer_;
  std::string failed_uri_;
};

}  // namespace nelv::integration
