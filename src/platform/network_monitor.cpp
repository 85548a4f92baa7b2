/*
 * Forwards GIO's network-changed signal to one stored callback, and runs reach checks that each
 * carry their own heap-allocated answer through an asynchronous call to on_reached. The checks
 * share one cancellable, which the destructor cancels, so an answer still pending then is freed
 * without being run.
 */
#include "platform/network_monitor.hpp"

#include <memory>
#include <utility>

namespace nelv::platform {
namespace {

using ReachAnswer = std::function<void(bool)>;

void on_reached(GObject* monitor, GAsyncResult* result, gpointer data) {
  // Owned from the first line, so the cancelled path frees the answer too.
  std::unique_ptr<ReachAnswer> answer(static_cast<ReachAnswer*>(data));
  GError* raw_error = nullptr;
  // Finish returns false when it sets an error, so a failure other than cancellation is answered
  // as unreachable.
  const bool reachable =
      g_network_monitor_can_reach_finish(G_NETWORK_MONITOR(monitor), result, &raw_error);
  GErrorPtr error(raw_error);
  // A cancelled check belongs to a monitor that is gone.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  (*answer)(reachable);
}

}  // namespace

NetworkMonitor::NetworkMonitor(std::function<void(bool available)> on_changed)
    : monitor_(g_network_monitor_get_default()),
      on_changed_(std::move(on_changed)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  connection_ = SignalConnection(monitor_, g_signal_connect(monitor_, "network-changed",
                                                            G_CALLBACK(on_network_changed), this));
}

NetworkMonitor::~NetworkMonitor() { g_cancellable_cancel(cancellable_.get()); }

bool NetworkMonitor::available() const { return g_network_monitor_get_network_available(monitor_); }

void NetworkMonitor::can_reach(const std::string& uri, std::function<void(bool reachable)> answer) {
  GError* raw_error = nullptr;
  // 443 applies only when the URI names no port: one with ":8080" after the host is checked on
  // 8080.
  GSocketConnectable* address = g_network_address_parse_uri(uri.c_str(), 443, &raw_error);
  GErrorPtr error(raw_error);
  if (!address) {
    answer(false);
    return;
  }
  g_network_monitor_can_reach_async(monitor_, address, cancellable_.get(), on_reached,
                                    new ReachAnswer(std::move(answer)));
  // The running check holds its own reference to the address.
  g_object_unref(address);
}

void NetworkMonitor::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  static_cast<NetworkMonitor*>(self)->on_changed_(available != FALSE);
}

}  // namespace nelv::platform
