#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace nelv::platform {

// Parses an absolute URL; gives it back in its normalised form.
std::expected<std::string, std::string> parse_url(std::string_view text);

}  // namespace nelv::platform
