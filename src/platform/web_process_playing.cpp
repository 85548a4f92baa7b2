/*
 * Gates the playing message on an environment switch and the engine's version, and broadcasts it;
 * the sending function does not consult the gate itself.
 */
#include "platform/web_process_playing.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>

#include "platform/logic/engine_collection_help.hpp"
#include "platform/web_process/playing_message.hpp"

namespace nelv::platform {

bool web_processes_collect_while_playing() {
  // These calls report the WebKitGTK loaded at run time, not the headers compiled against, so an
  // upgraded engine changes the answer without a rebuild.
  return switched_on(std::getenv("NELV_FULL_COLLECTION")) &&
         engine_lacks_run_loop_observer(webkit_get_major_version(), webkit_get_minor_version());
}

void tell_web_processes_playing(WebPage& page, bool playing) {
  // A floating message and parameter: the call takes both.
  webkit_web_context_send_message_to_all_extensions(
      webkit_web_view_get_context(page.web_view()),
      webkit_user_message_new(web_process::kPlayingMessage, g_variant_new_boolean(playing)));
}

}  // namespace nelv::platform
