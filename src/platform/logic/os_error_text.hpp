#pragma once
// Operating-system errors as the text the program reports.

#include <string>
#include <string_view>

namespace nelv::platform {

// "<what> <path>: <strerror text>", for example
// "cannot create /home/u/.config/autostart: No such file or directory".
std::string os_error_text(std::string_view what, std::string_view path, int error_number);

}  // namespace nelv::platform
