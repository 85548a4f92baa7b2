#include "integration/launch_at_login_service.hpp"

#include "platform/application.hpp"

namespace nelv::integration {

std::expected<void, std::string> LaunchAtLoginService::start(platform::App& app) {
  // The entry carries the package name, which is the product name.
  auto manager = AutoLaunch::for_running_program(app.context().product_name);
  if (!manager) return std::unexpected(std::move(manager.error()));
  manager_ = std::move(*manager);
  return {};
}

}  // namespace nelv::integration
