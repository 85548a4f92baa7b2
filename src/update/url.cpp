#include "update/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/c_handle.hpp"

namespace nelv::update {
namespace {

using CurlUrl = platform::UniqueHandle<CURLU, curl_url_cleanup>;
using CurlString = platform::UniqueHandle<char, curl_free>;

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

}  // namespace

std::expected<std::string, std::string> parse_absolute_url(std::string_view text) {
  CurlUrl handle(curl_url());
  if (!handle) return std::unexpected(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
  // The parser reads a C string: a NUL would silently cut the URL short and
  // another address would be fetched.
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected(curl_url_strerror(CURLUE_MALFORMED_INPUT));
  }
  const std::string terminated(text);
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, terminated.c_str(), 0);
      rc != CURLUE_OK) {
    return std::unexpected(curl_url_strerror(rc));
  }
  char* normalised = nullptr;
  if (CURLUcode rc = curl_url_get(handle.get(), CURLUPART_URL, &normalised, 0); rc != CURLUE_OK) {
    return std::unexpected(curl_url_strerror(rc));
  }
  const CurlString owned(normalised);
  return std::string(owned.get());
}

std::expected<void, UpdateError> check_endpoints_secure(std::span<const std::string> endpoints,
                                                        bool allow_insecure) {
  if (allow_insecure) return {};
  for (const auto& endpoint : endpoints) {
    if (scheme_of(endpoint) != "https")
      return std::unexpected(UpdateError{UpdateErrorKind::InsecureEndpoint, {}});
  }
  return {};
}

}  // namespace nelv::update
