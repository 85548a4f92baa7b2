#pragma once
// A full garbage collection every few seconds in this web process while the
// application says the site plays (see full_collection.cpp).

#include <webkit2/webkit-web-extension.h>

namespace nelv::platform::web_process {

void collect_while_playing(WebKitWebExtension* extension);

}  // namespace nelv::platform::web_process
