#pragma once
// Tells the web engine's processes whether the site plays, so that on
// engines that need it they collect the page's garbage every few seconds
// meanwhile (platform/web_process/full_collection.cpp), and at no other time.

#include "integration/mpris_player.hpp"
#include "platform/window.hpp"

namespace nelv::integration {

// Follows `main`'s page and the site's declarations for as long as the page
// lives. Nothing on engines that need no help.
void collect_web_process_garbage_while_playing(platform::Window& main, MprisPlayer& player);

}  // namespace nelv::integration
