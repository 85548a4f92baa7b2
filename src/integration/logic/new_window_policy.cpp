#include "integration/logic/new_window_policy.hpp"

#include "integration/logic/media_declaration.hpp"

namespace nelv::integration {
namespace {

// WebKit hands over addresses it has parsed, with the scheme in lower case;
// one that is not is not of these schemes.
bool is_web_address(std::string_view uri) {
  for (std::string_view scheme : {"http://", "https://"})
    if (uri.starts_with(scheme) && uri.size() > scheme.size()) return true;
  return false;
}

}  // namespace

bool opens_in_browser(std::string_view site_origin, std::string_view document_uri,
                      std::string_view target_uri, bool user_gesture) {
  return user_gesture && is_document_of_origin(document_uri, site_origin) &&
         is_web_address(target_uri);
}

}  // namespace nelv::integration
