#include "update/updater.hpp"

#include <cstdlib>

#include "update/installation.hpp"
#include "update/logic/bundle.hpp"
#include "update/logic/endpoints.hpp"

namespace nelv::update {

Updater::Updater(UpdaterConfiguration configuration) : configuration_(std::move(configuration)) {}

std::expected<void, std::string> Updater::start(platform::App&) {
  UpdaterConfiguration& configuration = configuration_;
  // Plain http endpoints are never allowed in this program.
  if (auto secure = check_endpoints_secure(configuration.settings.endpoints, false); !secure) {
    return std::unexpected(secure.error().text());
  }
  environment_ = UpdaterEnvironment{
      .settings = std::move(configuration.settings),
      .running_version = std::move(configuration.running_version),
      .executable_path = find_executable_path(std::getenv("APPIMAGE")),
      .bundle_kind = running_bundle_kind(),
  };
  // Here, once this process is known to be the only instance: a second start
  // ends before, and never touches what the first one may be writing.
  if (environment_.executable_path) {
    clear_interrupted_installation(environment_.bundle_kind, *environment_.executable_path);
  }
  return {};
}

}  // namespace nelv::update
