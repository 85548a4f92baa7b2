#include "platform/logic/os_error_text.hpp"

#include <cerrno>
#include <cstring>

namespace nelv::platform {

std::string os_error_text(std::string_view what, std::string_view path, int error_number) {
  char buffer[256];
  // GNU strerror_r returns the message, which need not be in `buffer`.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  std::string text(what);
  text += ' ';
  text += path;
  text += ": ";
  text += message;
  return text;
}

}  // namespace nelv::platform
