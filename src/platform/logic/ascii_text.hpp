#pragma once
// Comparisons of protocol text (schemes, header names), where case is
// ASCII's alone: a locale must not change what "HTTPS" is.

#include <string_view>

namespace nelv::platform {

// Whether `text` begins with `prefix`, whatever the case of its letters;
// `prefix` is written in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

}  // namespace nelv::platform
