#pragma once
// A newer release offered to this installation: what the user is asked about
// and everything the download and installation need.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/config.hpp"
#include "platform/logic/http_client.hpp"
#include "update/logic/bundle.hpp"
#include "update/logic/channel/rfc3339.hpp"

namespace nelv::update {

struct UpdateOffer {
  std::string version;          // normalised: no leading "v"
  std::string current_version;  // the running one
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::string target;  // operating-system word
  std::string download_url;
  std::string signature;  // Base64 of the minisign signature file
  nlohmann::json raw_json;

  core::UpdateSettings settings;
  platform::HttpHeaders headers;  // the configured ones
  std::filesystem::path executable_path;
  BundleKind bundle_kind = BundleKind::Unknown;
};

}  // namespace nelv::update
