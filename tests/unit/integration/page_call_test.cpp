/*
 * Checks how a request from the desktop, such as play, seek or a volume change, becomes a
 * PageCall. The call can name a bridge method, carry the details for the page's own media action
 * handler, or set a volume, and an empty result means that nothing is to be asked. Which of them
 * comes out depends on what the page declared: its playback state, handled actions, position and
 * volume. The last tests cover the wheel step that feeds change_volume and the JSON text
 * page_request_json makes of a call.
 */
#include "integration/logic/page_call.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>

namespace nelv::integration {
namespace {

// Unless told otherwise the page has a track of 100 seconds at position 0 and has declared no
// volume. The seek and volume cases rely on these defaults.
MediaDeclaration page(PlaybackState playback, std::initializer_list<MediaAction> handled,
                      std::optional<PositionState> position = PositionState{100, 0, 1},
                      std::optional<double> volume = std::nullopt) {
  MediaDeclaration declared;
  declared.playback = playback;
  declared.position = position;
  declared.volume = volume;
  for (const auto action : handled) declared.actions.add(action);
  return declared;
}

// A bridge call may also carry handler details for the page's own handler. Without them the page
// gets the method alone.
PageCall bridge(std::string_view method, std::optional<MediaActionDetails> handler = {}) {
  return {method, handler, std::nullopt};
}
// The empty method marks a call that goes to the page's handler only.
PageCall handler(MediaAction action, std::optional<double> seek_time = {},
                 std::optional<double> seek_offset = {}) {
  return {{}, MediaActionDetails{action, seek_time, seek_offset}, std::nullopt};
}
MediaActionDetails details(MediaAction action) { return {action, std::nullopt, std::nullopt}; }
PageCall volume(double level) { return {{}, std::nullopt, level}; }

constexpr auto kPlaying = PlaybackState::playing;
constexpr auto kPaused = PlaybackState::paused;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using enum MediaAction;

TEST(PageCall, TheBridgeFirstThenThePagesOwnHandler) {
  // Deduced as a std::initializer_list<MediaAction>, which is the type page() takes, so the same
  // list serves several pages.
  const auto everything = {play,      pause,  stop,         previoustrack,
                           nexttrack, seekto, seekbackward, seekforward};
  const auto bridge_only = page(kPlaying, {});
  const auto all_playing = page(kPlaying, everything);
  const auto all_paused = page(kPaused, everything);
  const auto relative = page(kPlaying, {seekforward, seekbackward});
  const auto no_position = page(kPlaying, everything, std::nullopt);
  // Play and pause both go through togglePlay, so they must yield nothing when the page is already
  // in the wanted state, or they would flip it. Seeking by 80 from 20 lands on 100, the very end,
  // and stays in the track, while 81 goes past it and becomes next. Without a position the offset
  // goes to a relative handler as a positive size: -5 turns into seekbackward with 5.
  const struct {
    const char* name;
    PageRequest request;
    // Seconds for seeks, a level or a change of level for volume, and 0 where the request takes no
    // value.
    double value;
    // Some rows bind this to a temporary page. Braced aggregate initialisation keeps such a
    // temporary alive as long as the table, whereas going through a constructor would leave the
    // reference dangling.
    const MediaDeclaration& declared;
    // The position reached by now, in seconds, handed in apart from the one the page last
    // declared. The seek_by cases start from it.
    std::optional<double> position;
    std::optional<PageCall> expected;
  } cases[] = {
      {"toggle, bridge only", PageRequest::play_pause, 0, bridge_only, {}, bridge("togglePlay")},
      {"toggle while playing pauses",
       PageRequest::play_pause,
       0,
       all_playing,
       {},
       bridge("togglePlay", details(pause))},
      {"toggle while paused plays",
       PageRequest::play_pause,
       0,
       all_paused,
       {},
       bridge("togglePlay", details(play))},
      {"play while paused",
       PageRequest::play,
       0,
       all_paused,
       {},
       bridge("togglePlay", details(play))},
      {"play while playing asks nothing", PageRequest::play, 0, all_playing, {}, std::nullopt},
      {"pause while playing",
       PageRequest::pause,
       0,
       all_playing,
       {},
       bridge("togglePlay", details(pause))},
      {"pause while paused asks nothing", PageRequest::pause, 0, all_paused, {}, std::nullopt},
      {"stop while playing",
       PageRequest::stop,
       0,
       all_playing,
       {},
       bridge("togglePlay", details(stop))},
      {"stop while paused: the handler only", PageRequest::stop, 0, all_paused, {}, handler(stop)},
      {"stop without a stop handler pauses",
       PageRequest::stop,
       0,
       page(kPlaying, {pause}),
       {},
       bridge("togglePlay", details(pause))},
      {"stop of a paused bridge page asks nothing",
       PageRequest::stop,
       0,
       page(kPaused, {}),
       {},
       std::nullopt},
      {"next", PageRequest::next, 0, all_playing, {}, bridge("next", details(nexttrack))},
      {"previous",
       PageRequest::previous,
       0,
       all_playing,
       {},
       bridge("prev", details(previoustrack))},
      {"next, bridge only", PageRequest::next, 0, bridge_only, {}, bridge("next")},
      {"seek to a position", PageRequest::seek_to, 30, all_playing, {}, handler(seekto, 30.0)},
      {"seek to past the end is held at it",
       PageRequest::seek_to,
       130,
       all_playing,
       {},
       handler(seekto, 100.0)},
      {"seek to before the start is held at it",
       PageRequest::seek_to,
       -3,
       all_playing,
       {},
       handler(seekto, 0.0)},
      {"seek to a position that is no number",
       PageRequest::seek_to,
       kNaN,
       all_playing,
       {},
       std::nullopt},
      {"seek to without a handler", PageRequest::seek_to, 30, bridge_only, {}, std::nullopt},
      {"seek by an offset", PageRequest::seek_by, 10, all_playing, 20.0, handler(seekto, 30.0)},
      {"seek back before the start", PageRequest::seek_by, -30, all_playing, 20.0,
       handler(seekto, 0.0)},
      {"seek to the very end", PageRequest::seek_by, 80, all_playing, 20.0, handler(seekto, 100.0)},
      {"seek past the end is the next track", PageRequest::seek_by, 81, all_playing, 20.0,
       bridge("next", details(nexttrack))},
      // A player that cannot seek (CanSeek false without seekto) ignores
      // Seek, as the media interface says, even past the end.
      {"seek past the end of a bridge page", PageRequest::seek_by, 81, bridge_only, 20.0,
       std::nullopt},
      {"seek by with only relative handlers", PageRequest::seek_by, 10, relative, 20.0,
       std::nullopt},
      {"and back", PageRequest::seek_by, -5, relative, 20.0, std::nullopt},
      {"seek by with no position known", PageRequest::seek_by, 10, no_position, std::nullopt,
       handler(seekforward, std::nullopt, 10.0)},
      {"and back with no position known", PageRequest::seek_by, -5, no_position, std::nullopt,
       handler(seekbackward, std::nullopt, 5.0)},
      {"seek by nothing", PageRequest::seek_by, 0, all_playing, 20.0, std::nullopt},
      {"seek by without handlers", PageRequest::seek_by, 10, bridge_only, 20.0, std::nullopt},
      {"volume", PageRequest::set_volume, 0.3, bridge_only, {}, volume(0.3)},
      {"volume above 1 is 1", PageRequest::set_volume, 7, bridge_only, {}, volume(1)},
      {"volume below 0 is 0", PageRequest::set_volume, -1, bridge_only, {}, volume(0)},
      {"a volume that is no number", PageRequest::set_volume, kNaN, bridge_only, {}, std::nullopt},
      {"a notch up from the page's volume",
       PageRequest::change_volume,
       0.05,
       page(kPlaying, {}, std::nullopt, 0.5),
       {},
       volume(0.55)},
      {"a notch up from full", PageRequest::change_volume, 0.05, bridge_only, {}, volume(1)},
      {"a notch down from none",
       PageRequest::change_volume,
       -0.05,
       page(kPlaying, {}, std::nullopt, 0.0),
       {},
       volume(0)},
  };
  for (const auto& c : cases) {
    const auto call = page_call(c.request, c.value, c.declared, c.position);
    // Presence is compared first, because the checks below dereference both sides. When both are
    // empty the case is done.
    ASSERT_EQ(call.has_value(), c.expected.has_value()) << c.name;
    if (!call) continue;
    EXPECT_EQ(call->bridge_method, c.expected->bridge_method) << c.name;
    EXPECT_EQ(call->handler, c.expected->handler) << c.name;
    if (c.expected->volume) {
      ASSERT_TRUE(call->volume) << c.name;
      // A changed volume is a floating-point sum, such as 0.5 + 0.05, and need not equal the
      // literal 0.55 to the last bit.
      EXPECT_NEAR(*call->volume, *c.expected->volume, 1e-9) << c.name;
    } else {
      EXPECT_FALSE(call->volume) << c.name;
    }
  }
}

TEST(PageCall, AWheelNotchIsFivePercentInThePanelsUnits) {
  constexpr bool up = true;
  constexpr bool down = false;
  constexpr int least = std::numeric_limits<int>::min();
  constexpr int most = std::numeric_limits<int>::max();
  // A full notch is 120 units: 240 gives 0.10, while 15 or 1 still counts as one whole notch of
  // 0.05, and 0 changes nothing. The direction comes from the flag alone, so up with -240 is still
  // +0.10. A huge distance is held at a change of 1. INT_MIN needs care because its size does not
  // fit in an int.
  const struct {
    bool up;
    int distance;
    double change;
  } cases[] = {
      {up, 1, 0.05},
      {down, 1, -0.05},
      {up, 120, 0.05},
      {down, 240, -0.10},
      {down, 15, -0.05},
      {up, 0, 0},
      {up, most, 1},
      {down, most, -1},
      // The library's abs() of INT_MIN: the size of the turn, in the named
      // direction, however the sign came out.
      {up, least, 1},
      {down, least, -1},
      {up, -240, 0.10},
      {down, -1, -0.05},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(volume_change_for_scroll(c.up, c.distance), c.change)
        << (c.up ? "up " : "down ") << c.distance;
}

TEST(PageCall, TheRequestThePageScriptTakes) {
  // With neither handler details nor a volume there is nothing to pass, and the text is empty
  // rather than an empty object.
  EXPECT_EQ(page_request_json(bridge("togglePlay")), "");
  // The bridge method is not part of the text. Only the action for the page's handler is.
  EXPECT_EQ(page_request_json(bridge("togglePlay", details(pause))), R"({"action":"pause"})");
  // Compared as text, so the order of the keys and the form of the numbers count too. The absolute
  // seek carries fastSeek and seekTime, the relative one below only seekOffset.
  EXPECT_EQ(page_request_json(handler(seekto, 12.5)),
            R"({"action":"seekto","fastSeek":false,"seekTime":12.5})");
  EXPECT_EQ(page_request_json(handler(seekbackward, std::nullopt, 5.0)),
            R"({"action":"seekbackward","seekOffset":5.0})");
  EXPECT_EQ(page_request_json(volume(0.25)), R"({"volume":0.25})");
}

}  // namespace
}  // namespace nelv::integration
