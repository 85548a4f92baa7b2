#pragma once
// The message the application sends its web processes whenever whether the
// site plays changes, and after each load of the site's page (a process
// started since has not heard it): one boolean parameter, true while playing.
// The application knows from the page's media declarations and the engine's
// audio state; a web process sees neither whole.

namespace nelv::platform::web_process {

inline constexpr const char* kPlayingMessage = "nelv-site-playing";

}  // namespace nelv::platform::web_process
