#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nelv::update {

// Decodes standard Base64 with padding. Only the canonical encoding of a byte
// string is accepted: no blanks or line breaks, correct padding, and no bits
// set beyond the last byte. Fails with a message that names the fault.
std::expected<std::vector<unsigned char>, std::string> base64_decode(std::string_view text);

}  // namespace nelv::update
