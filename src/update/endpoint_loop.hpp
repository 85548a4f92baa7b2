#pragma once
// The rules by which the endpoints are asked for a release manifest, apart
// from the HTTP client that does the asking.

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "update/endpoint_url.hpp"
#include "update/manifest.hpp"
#include "update/update_error.hpp"

namespace nelv::update {

struct EndpointResponse {
  long status = 0;
  // Reads the whole body; only called for a success status other than 204.
  // A failure is a Transport error and ends the check.
  std::function<std::expected<std::string, UpdateError>()> read_body;
};

struct RequestFailure {
  UpdateError error;
  // The client could not even be set up: no other endpoint would fare better.
  bool ends_check = false;
};

// Sends the request for one (substituted, parsed) endpoint URL.
using EndpointRequest =
    std::function<std::expected<EndpointResponse, RequestFailure>(const std::string& url)>;

// Asks the endpoints in order. Gives the first valid manifest, nothing when an
// endpoint answers 204 (no update), or the error that ends the check.
std::expected<std::optional<ReleaseManifest>, UpdateError> fetch_manifest(
    std::span<const std::string> endpoints, const SubstitutionValues& values,
    const EndpointRequest& request);

}  // namespace nelv::update
