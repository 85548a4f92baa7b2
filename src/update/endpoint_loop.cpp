/*
 * Asks endpoints in order until one settles the check, with a manifest, a 204 or an error that
 * ends it; the HTTP work is left to the request function passed in.
 */
#include "update/endpoint_loop.hpp"

#include "update/url.hpp"

namespace nelv::update {

std::expected<std::optional<ReleaseManifest>, UpdateError> fetch_manifest(
    std::span<const std::string> endpoints, const SubstitutionValues& values,
    const EndpointRequest& request) {
  std::optional<UpdateError> last_error;
  for (const auto& endpoint : endpoints) {
    auto url = parse_absolute_url(substitute_endpoint(endpoint, values));
    if (!url) return std::unexpected(UpdateError{UpdateErrorKind::EndpointUrlInvalid, url.error()});

    auto response = request(*url);
    if (!response) {
      if (response.error().ends_check) return std::unexpected(response.error().error);
      last_error = response.error().error;
      continue;
    }
    // 204 lies inside the 2xx range, so it must be caught before the body is read and parsed as a
    // manifest.
    if (response->status == 204) return std::nullopt;
    // Other failure statuses leave the last error as it was.
    if (response->status < 200 || response->status > 299) continue;

    auto body = response->read_body();
    if (!body) return std::unexpected(body.error());
    auto manifest = read_manifest(*body);
    if (manifest) return std::move(*manifest);
    if (manifest.error().kind == UpdateErrorKind::Transport) {
      return std::unexpected(manifest.error());
    }
    last_error = manifest.error();
  }
  // A refused connection followed by a 500 reports the connection error; with 500s alone nothing
  // was kept and NoReleaseFetched is the answer.
  if (last_error) return std::unexpected(*last_error);
  return std::unexpected(UpdateError{UpdateErrorKind::NoReleaseFetched, {}});
}

}  // namespace nelv::update
