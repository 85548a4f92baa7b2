#pragma once
// The checking half of the updater: asks the update channel for the release
// manifest and decides whether it offers this installation something newer.

#include <expected>
#include <filesystem>
#include <optional>

#include "core/config.hpp"
#include "core/semver.hpp"
#include "platform/logic/http_client.hpp"
#include "update/logic/bundle.hpp"
#include "update/logic/update_error.hpp"
#include "update/logic/update_offer.hpp"

namespace nelv::update {

// What the updater knows of the running program, fixed when it starts.
struct UpdaterEnvironment {
  core::UpdaterSettings settings;
  core::SemVer running_version;
  // The file an AppImage installation replaces; an error when it could not
  // be determined at start.
  std::expected<std::filesystem::path, UpdateError> executable_path;
  BundleKind bundle_kind = BundleKind::Unknown;
};

// APPIMAGE when it is set (not empty), else this process's executable with
// symbolic links resolved. Errors are FileSystem.
std::expected<std::filesystem::path, UpdateError> find_executable_path(const char* appimage);

class UpdateChecker {
 public:
  // Fails with EndpointListEmpty or with the executable path's error.
  static std::expected<UpdateChecker, UpdateError> create(const UpdaterEnvironment& environment);

  // Nothing when no newer release exists; blocks while the endpoints answer.
  std::expected<std::optional<UpdateOffer>, UpdateError> check() const;

 private:
  UpdateChecker(const UpdaterEnvironment& environment, std::filesystem::path executable_path,
                platform::TlsTrustStore trust_store);

  core::UpdaterSettings settings_;
  core::SemVer running_version_;
  std::filesystem::path executable_path_;
  BundleKind bundle_kind_;
  platform::TlsTrustStore trust_store_;
  platform::HttpHeaders headers_;  // the configured ones: none in this program
};

}  // namespace nelv::update
