#pragma once
// Tells the application's web processes whether the site plays, for the
// full collection their module runs meanwhile on engines that need it
// (web_process/full_collection.cpp).

#include "platform/web_page.hpp"

namespace nelv::platform {

// Whether this engine gets the collection: before 2.52, unless switched off
// with NELV_FULL_COLLECTION=off (for runs that measure the shell without it).
bool web_processes_collect_while_playing();

// To every web process of `page`'s web context (the application's one) now.
void tell_web_processes_playing(WebPage& page, bool playing);

}  // namespace nelv::platform
