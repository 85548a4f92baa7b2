#pragma once
// The updater service: the update settings of the configuration, what the
// updater knows of the running program, and the mark of the one update run
// under way.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/application.hpp"
#include "platform/service.hpp"
#include "update/update_checker.hpp"

namespace nelv::update {

struct UpdaterConfiguration {
  core::UpdaterSettings settings;
  core::SemVer running_version;
};

class Updater : public platform::Service {
 public:
  // The configuration is built after the services are registered, so it is
  // read when the service starts.
  explicit Updater(std::function<UpdaterConfiguration()> read_configuration);

  std::string_view name() const override { return "updater"; }
  // Fails with InsecureEndpoint's text when an endpoint does not use https.
  std::expected<void, std::string> start(platform::App& app) override;

  const UpdaterEnvironment& environment() const { return environment_; }
  // Set while a run is under way (checking, offering, downloading,
  // installing), and for good once a run restarts the program. Shared with
  // the runs, which may outlive the service while the program ends.
  std::shared_ptr<std::atomic<bool>> run_under_way() const { return run_under_way_; }

 private:
  std::function<UpdaterConfiguration()> read_configuration_;
  UpdaterEnvironment environment_;
  std::shared_ptr<std::atomic<bool>> run_under_way_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace nelv::update
