#include "platform/failure_page.hpp"

#include <utility>

namespace nelv::platform {

void FailurePageTracker::load_failed(const GError* error) {
  // WebKit shows its failure page for every failed load except these, which
  // end the load quietly.
  next_ = !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
          !g_error_matches(error, WEBKIT_POLICY_ERROR,
                           WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
          !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

bool FailurePageTracker::is_failure_page(WebKitLoadEvent event) {
  // The failure page's load is the one that starts next.
  if (event == WEBKIT_LOAD_STARTED) current_ = std::exchange(next_, false);
  if (event == WEBKIT_LOAD_FINISHED) return std::exchange(current_, false);
  return current_;
}

}  // namespace nelv::platform
