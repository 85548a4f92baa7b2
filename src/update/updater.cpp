/*
 * Starts the updater service: reads the configuration, rejects endpoints that are not https, and
 * then fills the environment that environment() hands out. Until start() has succeeded, that
 * environment holds only its defaults.
 */
#include "update/updater.hpp"

#include <cstdlib>

#include "update/bundle.hpp"
#include "update/endpoints.hpp"

namespace nelv::update {

Updater::Updater(std::function<UpdaterConfiguration()> read_configuration)
    : read_configuration_(std::move(read_configuration)) {}

std::expected<void, std::string> Updater::start(platform::App&) {
  UpdaterConfiguration configuration = read_configuration_();
  // Plain http endpoints are never allowed in this program.
  if (auto secure = check_endpoints_secure(configuration.settings.endpoints, false); !secure) {
    return std::unexpected(secure.error().text());
  }
  // Settings and version are moved out, so configuration must not be read below this point.
  environment_ = UpdaterEnvironment{
      .settings = std::move(configuration.settings),
      .running_version = std::move(configuration.running_version),
      .executable_path = find_executable_path(std::getenv("APPIMAGE")),
      .bundle_kind = running_bundle_kind(),
  };
  return {};
}

}  // namespace nelv::update
