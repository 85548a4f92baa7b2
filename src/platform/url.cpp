/*
 * Checks a URL by parsing it with GLib and returns the text rebuilt from the parsed parts, or an
 * error quoting the input.
 */
#include "platform/url.hpp"

#include <glib.h>

#include "platform/gobject_ptr.hpp"

namespace nelv::platform {

std::expected<std::string, std::string> parse_url(std::string_view text) {
  // GLib needs a terminating null, which a string_view does not promise.
  const std::string copy(text);
  GError* raw_error = nullptr;
  const GUriPtr uri(g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, &raw_error));
  GErrorPtr error(raw_error);
  if (!uri) return std::unexpected("invalid URL `" + copy + "`: " + error_text(error.get()));
  GCharPtr normalised(g_uri_to_string(uri.get()));
  return std::string(normalised.get());
}

}  // namespace nelv::platform
