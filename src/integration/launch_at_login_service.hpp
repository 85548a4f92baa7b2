#pragma once
// The launch-at-login service: creates the autostart manager when the
// application starts, with the launch path of this process fixed from then on,
// and offers it to the rest of the application (the tray menu).

#include <optional>

#include "integration/auto_launch.hpp"
#include "platform/service.hpp"

namespace nelv::integration {

class LaunchAtLoginService : public platform::Service {
 public:
  std::string_view name() const override { return "launch-at-login"; }
  // Fails when the running executable's path cannot be read.
  std::expected<void, std::string> start(platform::App& app) override;

  // Once the service has started.
  const AutoLaunch& manager() const { return *manager_; }

 private:
  std::optional<AutoLaunch> manager_;
};

}  // namespace nelv::integration
