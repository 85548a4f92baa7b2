#pragma once
// A client of desktop services on the session bus: the process's shared
// connection (see shared_session_bus()), reached without blocking, and watches of the services'
// names, so that a service that comes or goes later is noticed. Services are never started by a
// call; only a name marked so is started, once, where it is installed for the bus to start on
// demand. Everything runs on the GUI thread's main context.

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nelv::platform {

class BusClient {
 public:
  // Told the index in `names` of a name that got an owner (true) or lost
  // it (false); at first, once for each name that has an owner.
  using NameListener = std::function<void(std::size_t name, bool present)>;
  struct WatchedName {
    std::string name;
    // Started when it has no owner but the bus can start it (it is among
    // the bus's activatable names): the desktop portal, part of the desktop
    // itself, which many sessions start only on demand.
    bool start_if_installed = false;
  };
  // A method of a service on the bus.
  struct Method {
    const char* bus_name;
    const char* object_path;
    const char* interface;
    const char* name;
  };
  // The answer to a call: its reply, or else the error. Never told once
  // the client is gone, so it may use what owns the client.
  using ReplyListener = std::function<void(GVariant* reply, const GError* error)>;

  BusClient(std::vector<WatchedName> names, NameListener on_name);
  // Cancels what is under way and ends the watches; nothing is told after.
  ~BusClient();
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  // Connects, then watches, and starts the names marked so. Without a
  // session bus nothing is ever told.
  void start();
  // Null until connected.
  GDBusConnection* connection() const;
  // Calls `method` with `parameters` (a floating reference, taken), never
  // starting a service that is not running. Without `on_reply` nobody
  // waits for the answer: the call goes out even as the client goes.
  // Before the connection is made, nothing is called and nothing told.
  void call(const Method& method, GVariant* parameters, const GVariantType* reply_type,
            ReplyListener on_reply = {}) const;

  struct Link;

 private:
  std::shared_ptr<Link> link_;
};

}  // namespace nelv::platform
