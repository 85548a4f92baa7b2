#include "update/update_service.hpp"

#include <cstdlib>

#include "update/installation.hpp"
#include "update/logic/bundle.hpp"
#include "update/logic/channel/endpoints.hpp"

namespace nelv::update {

UpdateService::UpdateService(core::UpdateSettings settings, core::SemVer running_version)
    : context_{.settings = std::move(settings), .running_version = std::move(running_version)} {}

std::expected<void, std::string> UpdateService::start(platform::App&) {
  // Plain http endpoints are never allowed in this program.
  if (auto secure = check_endpoints_secure(context_.settings.endpoints, false); !secure) {
    return std::unexpected(secure.error().text());
  }
  context_.executable_path = find_executable_path(std::getenv("APPIMAGE"));
  context_.bundle_kind = running_bundle_kind();
  // Here, once this process is known to be the only instance: a second start
  // ends before, and never touches what the first one may be writing.
  if (context_.executable_path) {
    clear_interrupted_installation(context_.bundle_kind, *context_.executable_path);
  }
  return {};
}

}  // namespace nelv::update
