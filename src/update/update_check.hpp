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
#include "update/logic/channel/update_offer.hpp"
#include "update/logic/update_error.hpp"

namespace nelv::update {

// What an update run knows: the update settings and the running program.
struct UpdateContext {
  core::UpdateSettings settings;
  core::SemVer running_version;
  // The file an AppImage installation replaces; an error when it could not
  // be determined at start.
  std::expected<std::filesystem::path, UpdateError> executable_path;
  BundleKind bundle_kind = BundleKind::Unknown;
};

// The program file for `appimage` (see platform::program_file()); errors are
// FileSystem.
std::expected<std::filesystem::path, UpdateError> find_executable_path(const char* appimage);

class UpdateCheck {
 public:
  // Fails with EndpointListEmpty or with the executable path's error.
  static std::expected<UpdateCheck, UpdateError> create(const UpdateContext& context);

  // Nothing when no newer release exists; blocks while the endpoints answer.
  std::expected<std::optional<UpdateOffer>, UpdateError> check() const;

 private:
  UpdateCheck(const UpdateContext& context, std::filesystem::path executable_path,
              platform::TlsTrustStore trust_store);

  core::UpdateSettings settings_;
  core::SemVer running_version_;
  std::filesystem::path executable_path_;
  BundleKind bundle_kind_;
  platform::TlsTrustStore trust_store_;
  platform::HttpHeaders headers_;  // the configured ones: none in this program
};

}  // namespace nelv::update
