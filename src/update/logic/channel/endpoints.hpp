#pragma once
// The update endpoints: checking the configured list, filling the
// placeholders an endpoint URL may hold, and asking the endpoints in turn for
// a release manifest, apart from the HTTP client that does the asking.

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/semver.hpp"
#include "update/logic/bundle.hpp"
#include "update/logic/channel/manifest.hpp"
#include "update/logic/update_error.hpp"

namespace nelv::update {

// "nelv-desktop-updater/<version>": the User-Agent of every update request.
std::string update_user_agent();

// Parses an absolute URL; gives its normalised text or the parser's message.
// The manifest's package URLs are read with it too.
std::expected<std::string, std::string> parse_absolute_url(std::string_view text);

// Every endpoint must use https unless insecure endpoints were allowed.
std::expected<void, UpdateError> check_endpoints_secure(std::span<const std::string> endpoints,
                                                        bool allow_insecure);

struct SubstitutionValues {
  std::string current_version;  // percent-encoded
  std::string target;
  std::string arch;
  std::string bundle_type;
};

SubstitutionValues substitution_values(const core::SemVer& running, BundleKind kind);

// Encodes control characters, non-ASCII bytes and "+" as %XX (upper case), so
// that build metadata survives in a query.
std::string percent_encode_version(std::string_view version);

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, both
// in the form a URL parser leaves in a path (braces as %7B/%7D) and as written.
std::string substitute_endpoint(std::string_view url, const SubstitutionValues& values);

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
