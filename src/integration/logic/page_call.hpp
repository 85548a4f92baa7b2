#pragma once
// How a request for the page's playback reaches the page, whichever way the
// page listens: the bridge method comes first, as it always has; where the
// page's bridge lacks it, the page's own media session handler for the
// matching action is called instead; the volume goes to the page's media
// elements. The page script tries the bridge and falls back; this table
// says what it tries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "integration/logic/media_action.hpp"
#include "integration/logic/media_declaration.hpp"

namespace nelv::integration {

enum class PageRequest {
  play_pause,
  play,
  pause,
  stop,
  next,
  previous,
  seek_to,        // the value: the position, in seconds
  seek_by,        // the value: the offset, in seconds
  set_volume,     // the value: the volume
  change_volume,  // the value: how much to add to the volume
};

// The media session API's MediaSessionActionDetails the handler is called
// with.
struct MediaActionDetails {
  MediaAction action = MediaAction::play;
  std::optional<double> seek_time;
  std::optional<double> seek_offset;

  bool operator==(const MediaActionDetails&) const = default;
};

struct PageCall {
  // Empty when the bridge has no method for the request.
  std::string_view bridge_method;
  // The handler called where the bridge has no such method; none when the
  // page registered no handler that fits.
  std::optional<MediaActionDetails> handler;
  // The volume the page's media elements get.
  std::optional<double> volume;

  bool operator==(const PageCall&) const = default;
};

// The call that carries out `request` on a page that declared `page`, at
// `position` seconds into its track when the player knows where it is.
// None when the page could not act on it (a pause of a page that is not
// playing, a seek on a page without a seekto handler). A seek by an offset
// is clamped to the track; past its end it is the next track; where no
// position is known the page's seekforward or seekbackward handler moves by
// the offset itself. The volume is held within 0 and 1; a value that is no
// number asks for nothing.
std::optional<PageCall> page_call(PageRequest request, double value, const MediaDeclaration& page,
                                  std::optional<double> position = std::nullopt);

// What a turn of the wheel over the tray icon adds to the volume: 5 % a
// notch, `up` or down by `distance`'s size, which is any value a program on
// the bus sends (INT_MIN included). A panel that counts in wheel angles (120
// to a notch) and one that counts notches both move it a notch at least.
double volume_change_for_scroll(bool up, int distance);

// The request the page script takes after the bridge: the handler's
// details or the volume, as JSON; empty when there is neither.
std::string page_request_json(const PageCall& call);

}  // namespace nelv::integration
