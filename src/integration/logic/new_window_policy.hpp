#pragma once
// Which of a page's requests for a new window go to the user's browser: the
// shell shows one site and never opens a second web view, yet a link the
// site marks to open elsewhere should open somewhere.

#include <string_view>

namespace nelv::integration {

// True for an http or https address that the site's own document asked for
// in answer to the user's click or key. Script alone (pop-ups), other
// documents and other schemes (file:, javascript:, custom handlers) are
// dropped.
bool opens_in_browser(std::string_view site_origin, std::string_view document_uri,
                      std::string_view target_uri, bool user_gesture);

}  // namespace nelv::integration
