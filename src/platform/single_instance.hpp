#pragma once
// One running instance per desktop session. The first process owns a
// well-known name on the session bus and serves one method there; a later
// start finds the name taken, hands its arguments and working directory to the
// owner through that method and ends before any window exists.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/bus_export.hpp"
#include "platform/service.hpp"
#include "platform/single_instance_client.hpp"

namespace nelv::platform {

class SingleInstance final : public Service {
 public:
  // Runs on the GUI thread in the first instance, with the later process's
  // arguments (program path first) and working directory ("" when that
  // process could not tell it as UTF-8 text).
  using Handoff =
      std::function<void(App&, const std::vector<std::string>& argv, const std::string& cwd)>;

  SingleInstance(std::string bus_name, std::string object_path, Handoff handoff);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance() override;

  std::string_view name() const override { return "single instance"; }
  // Takes the bus name, or, when another process owns it, hands off to that
  // process and ends this one with status 0. Without a reachable session bus
  // the process runs on its own; only a session-bus address that cannot be
  // parsed is an error.
  std::expected<void, std::string> start(App& app) override;
  // Gives the bus name back, so the next start becomes the first instance.
  void exit(App& app) override;
  // Takes the bus name again.
  void exit_abandoned(App& app) override;

 private:
  // Ends the process unless the running instance turned out to be gone.
  HandoffResult hand_off();
  // The method's call, with its (as, s) arguments.
  void handed(GVariant* parameters);

  std::string bus_name_;
  std::string object_path_;
  Handoff handoff_;
  App* app_ = nullptr;
  BusExport bus_;
};

}  // namespace nelv::platform
