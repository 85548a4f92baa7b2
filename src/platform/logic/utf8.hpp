#pragma once
// UTF-8 checks for texts that come from the system as plain bytes (paths,
// arguments, environment values).

#include <string>
#include <string_view>

namespace nelv::platform {

bool is_valid_utf8(std::string_view bytes);

// Replaces each ill-formed part (the longest prefix of a sequence that could
// still have become valid, or one stray byte) by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace nelv::platform
