#pragma once
// A client of desktop services on the session bus: a connection of its own,
// made without blocking, and watches of the services' names, so that a
// service that comes or goes later is noticed. Everything runs on the GUI
// thread's main context.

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

  BusClient(std::vector<std::string> names, NameListener on_name);
  // Cancels what is under way and ends the watches; nothing is told after.
  ~BusClient();
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  // Connects, then watches. Without a session bus nothing is ever told.
  void start();
  // Null until connected.
  GDBusConnection* connection() const;
  // Cancelled when the client goes: for the calls made on the connection.
  GCancellable* cancellable() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace nelv::platform
