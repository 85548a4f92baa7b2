#pragma once
// Which failed loads of the site are the network's fault: those are worth
// trying again once the network may be back, unlike an answer the site gave.

#include <string_view>

namespace nelv::integration {

// `domain` is the name of the error's GLib domain (as WebKit reports it for a
// failed load), `code` its code in that domain.
bool is_network_failure(std::string_view domain, int code);

}  // namespace nelv::integration
