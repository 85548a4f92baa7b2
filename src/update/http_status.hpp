#pragma once

#include <string_view>

namespace nelv::update {

// The standard reason phrase of an HTTP status code; empty for codes that have
// none.
std::string_view http_reason_phrase(long status);

}  // namespace nelv::update
