#pragma once
// Brings the site back in the main window after its load failed for a network
// reason: when the network returns, and on a backoff while the failure is on
// screen. Each reload is an ordinary load, so whatever follows a finished load
// (the handoff, its silent update check) follows it too.

#include <memory>
#include <string>

#include "integration/reload_backoff.hpp"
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
