/*
 * Turns configured endpoint texts into requests and their answers into one manifest, "no update"
 * or an error. fetch_manifest drives this: for each endpoint it fills the placeholders, has curl
 * parse the result, calls the supplied request function and passes a successful body to
 * read_manifest. The scheme check is separate and is not made by fetch_manifest, so callers have
 * to run it themselves.
 */
#include "update/logic/channel/endpoints.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "build_values.hpp"
#include "platform/logic/curl_library.hpp"
#include "update/logic/channel/release_choice.hpp"

namespace nelv::update {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The scheme as a URL parser reads it (case folded), or empty when the text
// does not start with one.
std::string scheme_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos) return {};
  const std::string_view scheme = url.substr(0, colon);
  const char first = scheme[0];
  // A scheme must begin with a letter: "1http:" gives an empty result, while "HTTPS:" passes and
  // folds to "https".
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) ||
      !std::ranges::all_of(scheme, is_scheme_char)) {
    return {};
  }
  std::string folded(scheme);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The search resumes behind the inserted text, so a value that contains `from` is not expanded
// again. `from` must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string update_user_agent() { return std::string("nelv-desktop-updater/") + build::kVersion; }

std::expected<std::string, std::string> parse_absolute_url(std::string_view text) {
  const auto loaded = platform::curl_library();
  if (!loaded) return std::unexpected(loaded.error());
  const platform::CurlLibrary& library = **loaded;
  const platform::CurlUrl handle(library.url());
  if (!handle) return std::unexpected(library.url_strerror(CURLUE_OUT_OF_MEMORY));
  // The parser reads a C string: a NUL would silently cut the URL short and
  // another address would be fetched.
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected(library.url_strerror(CURLUE_MALFORMED_INPUT));
  }
  const std::string terminated(text);
  // No flags are given, so curl guesses no scheme and refuses a bare "host/path".
  if (CURLUcode rc = library.url_set(handle.get(), CURLUPART_URL, terminated.c_str(), 0);
      rc != CURLUE_OK) {
    return std::unexpected(library.url_strerror(rc));
  }
  char* normalised = nullptr;
  if (CURLUcode rc = library.url_get(handle.get(), CURLUPART_URL, &normalised, 0);
      rc != CURLUE_OK) {
    return std::unexpected(library.url_strerror(rc));
  }
  const platform::CurlText owned(normalised);
  return std::string(owned.get());
}

std::expected<void, UpdateError> check_endpoints_secure(std::span<const std::string> endpoints,
                                                        bool allow_insecure) {
  if (allow_insecure) return {};
  for (const auto& endpoint : endpoints) {
    // Text without a readable scheme gives an empty string here and is refused just like http. One
    // such endpoint fails the whole list; an empty list passes.
    if (scheme_of(endpoint) != "https")
      return std::unexpected(UpdateError{UpdateErrorKind::InsecureEndpoint, {}});
  }
  return {};
}

SubstitutionValues substitution_values(const core::SemVer& running, BundleKind kind) {
  // These fill the struct by position, so they must keep the order of its members.
  return {percent_encode_version(core::to_string(running)), std::string(kTargetWord),
          std::string(kArchWord), std::string(bundle_word(kind))};
}

std::string percent_encode_version(std::string_view version) {
  std::string out;
  out.reserve(version.size());
  for (char c : version) {
    // As unsigned char, bytes from 0x80 up cannot become negative indexes into kHex. "1.2.0+5"
    // becomes "1.2.0%2B5", since + is 0x2B.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '+') {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += {'%', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      out += c;
    }
  }
  return out;
}

std::string substitute_endpoint(std::string_view url, const SubstitutionValues& values) {
  const std::array<std::pair<std::string_view, const std::string*>, 4> names{{
      {"current_version", &values.current_version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type},
  }};
  std::string out(url);
  for (const auto& [name, value] : names) {
    replace_all(out, "%7B%7B" + std::string(name) + "%7D%7D", *value);
  }
  for (const auto& [name, value] : names) {
    replace_all(out, "{{" + std::string(name) + "}}", *value);
  }
  return out;
}

std::expected<std::optional<ReleaseManifest>, UpdateError> fetch_manifest(
    std::span<const std::string> endpoints, const SubstitutionValues& values,
    const EndpointRequest& request) {
  // Keeps the latest failure worth reporting: if one endpoint sends a bad manifest and the next
  // answers 404, the caller gets the manifest error. NoReleaseFetched is left for an empty list or
  // one that gave only unsuccessful statuses.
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
    // Must come before the range test: 204 lies within 200 to 299, and its body would otherwise be
    // read as a manifest.
    if (response->status == 204) return std::nullopt;
    // Other failure statuses leave the last error as it was.
    if (response->status < 200 || response->status > 299) continue;

    auto body = response->read_body();
    if (!body) return std::unexpected(body.error());
    auto manifest = read_manifest(*body);
    if (manifest) return std::move(*manifest);
    // Transport here means the body was not JSON, which ends the check; JSON with wrong contents
    // only moves on to the next endpoint.
    if (manifest.error().kind == UpdateErrorKind::Transport) {
      return std::unexpected(manifest.error());
    }
    last_error = manifest.error();
  }
  if (last_error) return std::unexpected(*last_error);
  return std::unexpected(UpdateError{UpdateErrorKind::NoReleaseFetched, {}});
}

}  // namespace nelv::update
