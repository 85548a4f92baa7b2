#pragma once
// URL checks shared by the endpoint list and the manifest's package URLs.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "update/update_error.hpp"

namespace nelv::update {

// Parses an absolute URL; gives its normalised text or the parser's message.
std::expected<std::string, std::string> parse_absolute_url(std::string_view text);

// Every endpoint must use https unless insecure endpoints were allowed.
std::expected<void, UpdateError> check_endpoints_secure(std::span<const std::string> endpoints,
                                                        bool allow_insecure);

}  // namespace nelv::update
