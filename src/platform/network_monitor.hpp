#pragma once
// The system's view of the network (GIO's default network monitor): whether
// it is available, when that changes, and whether an address can be reached.

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/gobject_ptr.hpp"

namespace nelv::platform {

class NetworkMonitor {
 public:
  // `on_changed` runs on the GUI thread whenever the system's network
  // configuration changes, with whether the network is available now.
  explicit NetworkMonitor(std::function<void(bool available)> on_changed);
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;
  ~NetworkMonitor();

  bool available() const;
  // Answers later, on the GUI thread, whether the host of `uri` can be
  // reached; never after this object is gone. A URI without a host is not.
  void can_reach(const std::string& uri, std::function<void(bool reachable)> answer);

 private:
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);

  GNetworkMonitor* monitor_;  // GIO's process-wide default, never freed
  std::function<void(bool)> on_changed_;
  SignalConnection connection_;
  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace nelv::platform
