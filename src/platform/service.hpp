#pragma once
// A desktop-integration service plugged into the application builder. Services
// start in registration order before the event loop runs, see every window the
// application creates, and are told of an orderly exit before the process ends.

#include <expected>
#include <string>
#include <string_view>

namespace nelv::platform {

class App;
class Window;

class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Called on the GUI thread while the application is built; an error stops the run.
  virtual std::expected<void, std::string> start(App& app) = 0;
  // Called on the GUI thread right after a window was created, before it is shown.
  virtual void window_created(Window&) {}
  // Called on the GUI thread when an orderly exit is carried out, in registration order.
  virtual void exit(App&) {}
  // Called on the GUI thread when the process goes on after all after exit()
  // (a restart whose new program could not be started): takes back what
  // exit() let go, so the running program keeps working as before.
  virtual void exit_abandoned(App&) {}
};

}  // namespace nelv::platform
