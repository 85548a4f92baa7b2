#pragma once
// The update service: the update settings of the configuration and what the
// update runs know of the running program, and the mark of the one update
// run under way.

#include <atomic>
#include <memory>

#include "platform/application.hpp"
#include "platform/service.hpp"
#include "update/update_check.hpp"

namespace nelv::update {

class UpdateService : public platform::Service {
 public:
  UpdateService(core::UpdateSettings settings, core::SemVer running_version);

  std::string_view name() const override { return "updater"; }
  // Fails with InsecureEndpoint's text when an endpoint does not use https.
  // Learns where the running program is and how it was packaged.
  std::expected<void, std::string> start(platform::App& app) override;

  const UpdateContext& context() const { return context_; }
  // The one update run: `under_way` is set while a run is checking,
  // offering, downloading or installing, and while a run restarts the
  // program (for good, unless the new program could not be started);
  // `user_waiting` while the user waits for its outcome.
  struct RunState {
    std::atomic<bool> under_way = false;
    std::atomic<bool> user_waiting = false;
  };
  // Shared with the runs, which may outlive the service while the program
  // ends.
  std::shared_ptr<RunState> run_state() const { return run_state_; }

 private:
  UpdateContext context_;
  std::shared_ptr<RunState> run_state_ = std::make_shared<RunState>();
};

}  // namespace nelv::update
