/*
 * Drives next_mpris_state with sequences of page declarations and checks three results of a step:
 * the properties that changed, the seek to announce if there is one, and the state to hand to the
 * next step. The state is a plain value and the clock is a parameter, so a test replays a history
 * by passing each returned state back in with a later time. Further tests cover the full property
 * list, seeks the shell asked for through with_seek_asked, and the limits of set_position_target.
 */
#include "integration/logic/mpris_state.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace nelv::integration {
namespace {

// Visitor for std::visit that turns a property value into text. The types have an overload of
// their own because bool, double and std::int64_t convert into one another. Doubles go through a
// stream so that a rate of 1 prints as "1", where std::to_string would give "1.000000".
struct Printed {
  std::string operator()(bool value) const { return value ? "true" : "false"; }
  std::string operator()(double value) const {
    std::ostringstream text;
    text << value;
    return text.str();
  }
  std::string operator()(std::int64_t value) const { return std::to_string(value); }
  std::string operator()(const std::string& value) const { return value; }
  // The bars keep empty fields visible: a track with nothing but an id prints as the id, five bars
  // and a length of 0.
  std::string operator()(const MprisTrack& t) const {
    return "[" + t.track_id + "|" + t.title + "|" + t.artist + "|" + t.album + "|" + t.art_url +
           "|" + std::to_string(t.length_us) + "]";
  }
};

// "Name=value Name=value", in the order the properties came.
std::string printed(const std::vector<MprisProperty>& properties) {
  // Order is kept on purpose, so a test also fails when the right properties come in another
  // order.
  std::string text;
  for (const auto& [name, value] : properties) {
    if (!text.empty()) text += ' ';
    text.append(name).append("=").append(std::visit(Printed{}, value));
  }
  return text;
}

const TrackMetadata kMorning{"Утро", "Квартет", "Синусоиды", "https://x/a.png"};
// Differs from kMorning in the cover only, and kWaltz shares the cover of kMorning. Together they
// show that a track is told apart by its texts and not by its picture.
const TrackMetadata kMorningNewCover{"Утро", "Квартет", "Синусоиды", "https://x/b.png"};
const TrackMetadata kWaltz{"Вальс", "Пётр", "Три четверти", "https://x/a.png"};

MediaDeclaration declared(const TrackMetadata& track, PlaybackState playback, double at,
                          double rate = 1) {
  // The duration is fixed at 100 seconds, which is the 100000000 microseconds at the end of the
  // printed tracks.
  return {track, playback, PositionState{100, at, rate}};
}
MediaDeclaration paused(const TrackMetadata& track, double at) {
  return declared(track, PlaybackState::paused, at);
}
MediaDeclaration playing(const TrackMetadata& track, double at, double rate = 1) {
  return declared(track, PlaybackState::playing, at, rate);
}

// The page also handles seekto and declared the volume of its elements.
MediaDeclaration controlled(MediaDeclaration declaration, double volume) {
  declaration.actions.add(MediaAction::seekto);
  declaration.volume = volume;
  return declaration;
}

// One call of next_mpris_state: what the page declared and the clock reading at that moment.
struct Step {
  std::optional<MediaDeclaration> declaration;  // std::nullopt: the page went away
  std::int64_t at_us = 0;
};

constexpr std::int64_t kSecond = 1'000'000;

TEST(MprisState, ADeclarationChangesOnlyWhatItChangesAndAnnouncesJumps) {
  const MediaDeclaration hello{};
  const char* const morning =
      "[/org/nelvmusic/track/1|Утро|Квартет|Синусоиды|https://x/a.png|100000000]";
  // A case lists only what its last step changes. The empty first declaration already makes the
  // four controls true, because they depend on a page being there and not on a track. Playing from
  // 10 at rate 1, the track is expected at 15 after five seconds: a statement of 15.2 is no seek,
  // 15.7 is one. Repeating the old 10 on pause is read as no new statement, so the position is 15
  // and not 10.
  const struct {
    const char* name;
    std::vector<Step> steps;  // the last one is the step looked at
    std::string changed;
    std::optional<std::int64_t> seeked;
    std::int64_t position_us;  // Position just after it
  } cases[] = {
      {"the site's page arrives",
       {{hello, 0}},
       "CanGoNext=true CanGoPrevious=true CanPlay=true CanPause=true",
       std::nullopt,
       0},
      {"its first track",
       {{hello, 0}, {paused(kMorning, 0), kSecond}},
       std::string("PlaybackStatus=Paused Metadata=") + morning,
       std::nullopt,
       0},
      {"a new cover keeps the track id",
       {{paused(kMorning, 5), 0}, {paused(kMorningNewCover, 5), kSecond}},
       "Metadata=[/org/nelvmusic/track/1|Утро|Квартет|Синусоиды|https://x/b.png|100000000]",
       std::nullopt,
       5 * kSecond},
      {"another track gets a new id and is no seek",
       {{playing(kMorning, 50), 0}, {playing(kWaltz, 0), kSecond}},
       "Metadata=[/org/nelvmusic/track/2|Вальс|Пётр|Три четверти|https://x/a.png|100000000]",
       std::nullopt,
       0},
      {"the same track again after none is a new one",
       {{paused(kMorning, 0), 0}, {hello, kSecond}, {paused(kMorning, 0), 2 * kSecond}},
       "PlaybackStatus=Paused "
       "Metadata=[/org/nelvmusic/track/2|Утро|Квартет|Синусоиды|https://x/a.png|100000000]",
       std::nullopt,
       0},
      {"play",
       {{paused(kMorning, 10), 0}, {playing(kMorning, 10), 3 * kSecond}},
       "PlaybackStatus=Playing",
       std::nullopt,
       10 * kSecond},
      {"a position where playing would have got is no seek",
       {{playing(kMorning, 10), 0}, {playing(kMorning, 15.2), 5 * kSecond}},
       "",
       std::nullopt,
       15'200'000},
      {"a jump forward while playing",
       {{playing(kMorning, 10), 0}, {playing(kMorning, 40), 5 * kSecond}},
       "",
       40 * kSecond,
       40 * kSecond},
      {"a jump of more than half a second is one",
       {{playing(kMorning, 10), 0}, {playing(kMorning, 15.7), 5 * kSecond}},
       "",
       15'700'000,
       15'700'000},
      {"a jump back while paused",
       {{paused(kMorning, 30), 0}, {paused(kMorning, 2), 5 * kSecond}},
       "",
       2 * kSecond,
       2 * kSecond},
      // A lazy page that pauses without a new position statement has not
      // moved back to where it started.
      {"the old statement restated on pause",
       {{playing(kMorning, 10), 0}, {paused(kMorning, 10), 5 * kSecond}},
       "PlaybackStatus=Paused",
       std::nullopt,
       15 * kSecond},
      {"a faster rate",
       {{playing(kMorning, 10), 0}, {playing(kMorning, 11, 2), kSecond}},
       "Rate=2",
       std::nullopt,
       11 * kSecond},
      {"a length learnt later is the same track",
       {{MediaDeclaration{kMorning, PlaybackState::paused, std::nullopt}, 0},
        {paused(kMorning, 0), kSecond}},
       std::string("Metadata=") + morning,
       std::nullopt,
       0},
      {"the page goes away",
       {{playing(kMorning, 10, 2), 0}, {std::nullopt, kSecond}},
       "PlaybackStatus=Stopped Rate=1 Metadata=[/org/mpris/MediaPlayer2/TrackList/NoTrack||||"
       "|0] CanGoNext=false CanGoPrevious=false CanPlay=false CanPause=false",
       std::nullopt,
       0},
      {"a page that never came goes away", {{std::nullopt, kSecond}}, "", std::nullopt, 0},
      {"the page's volume and its seek handler",
       {{paused(kMorning, 0), 0}, {controlled(paused(kMorning, 0), 0.25), kSecond}},
       "Volume=0.25 CanSeek=true",
       std::nullopt,
       0},
  };
  // Each case starts from a fresh state, so track numbers begin at 1 again and cases do not depend
  // on their order.
  for (const auto& c : cases) {
    MprisState state;
    // Replays the steps before the last and keeps only their states. A case must have at least one
    // step, because the last is taken with back().
    for (std::size_t i = 0; i + 1 < c.steps.size(); ++i)
      state = next_mpris_state(state, c.steps[i].declaration, c.steps[i].at_us).state;
    const Step& step = c.steps.back();
    // Only this change is checked, so a property set in an earlier step and untouched here must
    // not appear in it.
    const auto change = next_mpris_state(state, step.declaration, step.at_us);
    EXPECT_EQ(printed(change.changed), c.changed) << c.name;
    EXPECT_EQ(change.seeked, c.seeked) << c.name;
    // The position is read at the time of the step itself, so no playing time is added on top of
    // what the step settled.
    EXPECT_EQ(position_at(change.state.anchor, step.at_us), c.position_us) << c.name;
  }
}

TEST(MprisState, ControlIsFixedAndTheRestFollowsThePage) {
  // Three seconds after a page stated position 10 at rate 0.5 the track has moved 1.5 seconds,
  // hence the Position of 11500000 expected below.
  const std::int64_t now = 3 * kSecond;
  const MprisState none;
  const auto page = next_mpris_state(none, playing(kMorning, 10, 0.5), 0).state;
  const auto gone = next_mpris_state(page, std::nullopt, kSecond).state;
  EXPECT_EQ(printed(mpris_player_properties(none, now)),
            "PlaybackStatus=Stopped Rate=1 "
            "Metadata=[/org/mpris/MediaPlayer2/TrackList/NoTrack|||||0] Volume=1 Position=0 "
            "MinimumRate=-16 MaximumRate=16 CanGoNext=false CanGoPrevious=false CanPlay=false "
            "CanPause=false CanSeek=false CanControl=true");
  EXPECT_EQ(printed(mpris_player_properties(page, now)),
            "PlaybackStatus=Playing Rate=0.5 "
            "Metadata=[/org/nelvmusic/track/1|Утро|Квартет|Синусоиды|https://x/a.png|100000000] "
            "Volume=1 Position=11500000 MinimumRate=-16 MaximumRate=16 CanGoNext=true "
            "CanGoPrevious=true CanPlay=true CanPause=true CanSeek=false CanControl=true");
  // A page that went away must report the same properties as one that never came, with rate,
  // volume and controls back at their defaults.
  EXPECT_EQ(mpris_player_properties(gone, now), mpris_player_properties(none, now));
}

TEST(MprisState, TheShellsOwnSeekIsAnnouncedHoweverNearTheAnswerIs) {
  auto state = next_mpris_state({}, controlled(playing(kMorning, 10), 1), 0).state;
  // The page answers a seek the shell asked for with a position a fifth of a
  // second from where the old one had got: a seek all the same, once.
  const auto asked = with_seek_asked(state, kSecond, 11.2);
  const auto answered = next_mpris_state(asked, controlled(playing(kMorning, 11.2), 1), kSecond);
  EXPECT_EQ(answered.seeked, std::optional<std::int64_t>(11'200'000));
  const auto later =
      next_mpris_state(answered.state, controlled(playing(kMorning, 11.4), 1), kSecond + 200'000);
  // The request is used up by its answer: 11.4 is just where 11.2 gets to in a fifth of a second.
  EXPECT_EQ(later.seeked, std::nullopt);
  // An answer that never came does not make a later restatement a seek.
  const std::int64_t late_us = kSecond + kSeekAnswerWaitUs + 200'000;
  // A tenth of a second ahead of where the original position would have played to, so too close to
  // be a jump. The time lies past kSeekAnswerWaitUs, by which point the request no longer counts.
  const double restated = 10 + static_cast<double>(late_us) / 1e6 + 0.1;
  const auto late = next_mpris_state(asked, controlled(playing(kMorning, restated), 1), late_us);
  EXPECT_EQ(late.seeked, std::nullopt);
  // A seek by an offset the page makes itself, from where the shell does not
  // know: its next statement is the answer.
  const auto relative = next_mpris_state(with_seek_asked(state, kSecond, std::nullopt),
                                         controlled(playing(kMorning, 11.2), 1), kSecond);
  // With no target given, the first statement after the request is announced, even though it is
  // only 0.2 seconds from the expected place.
  EXPECT_EQ(relative.seeked, std::optional<std::int64_t>(11'200'000));
}

TEST(MprisState, AStatementOfTheOldPositionOnItsWayAnswersNoSeek) {
  auto state = next_mpris_state({}, controlled(playing(kMorning, 10), 1), 0).state;
  // The target of 40 is far from the 11 reached so far, which lets the state tell an old statement
  // from the answer: 11.05 at 1.05 seconds is simply the old position played on.
  const auto asked = with_seek_asked(state, kSecond, 40);
  // Where the page had got, restated before the seek reached it.
  const auto restated =
      next_mpris_state(asked, controlled(playing(kMorning, 11.05), 1), kSecond + 50'000);
  EXPECT_EQ(restated.seeked, std::nullopt);
  // The answer, a moment later and played on from the target.
  const auto answered =
      next_mpris_state(restated.state, controlled(playing(kMorning, 40.1), 1), kSecond + 300'000);
  // What is announced is the position the page stated, 40.1, not the 40 that was asked for.
  EXPECT_EQ(answered.seeked, std::optional<std::int64_t>(40'100'000));
}

TEST(MprisState, SetPositionTakesTheCurrentTrackWithinItsLengthOnly) {
  const MprisState none;
  // Same track and position as the state below, but with seekto declared. That one action decides
  // whether a position may be set.
  const auto seekable = next_mpris_state(none, controlled(paused(kMorning, 5), 1), 0).state;
  const auto unseekable = next_mpris_state(none, paused(kMorning, 5), 0).state;
  const std::string current = "/org/nelvmusic/track/1";
  const struct {
    const char* name;
    // A reference, so the states above have to outlive the table.
    const MprisState& state;
    std::string track_id;
    std::int64_t position_us;
    // The request is in microseconds and the target in seconds: 30'000'000 gives 30.0. Both ends
    // of the track are allowed, while one microsecond past the end is refused and not held at the
    // end.
    std::optional<double> target;
  } cases[] = {
      {"the current track", seekable, current, 30 * kSecond, 30.0},
      {"its start", seekable, current, 0, 0.0},
      {"its end", seekable, current, 100 * kSecond, 100.0},
      {"past its end", seekable, current, 100 * kSecond + 1, std::nullopt},
      {"before its start", seekable, current, -1, std::nullopt},
      {"another track", seekable, "/org/nelvmusic/track/2", kSecond, std::nullopt},
      {"no track", none, kNoTrack, kSecond, std::nullopt},
      {"a page without seekto", unseekable, current, kSecond, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(set_position_target(c.state, c.track_id, c.position_us), c.target) << c.name;
}

TEST(MprisState, PlaybackStatus) {
  // The function returns a C string, and EXPECT_EQ would compare the pointers instead of the
  // characters.
  EXPECT_STREQ(mpris_playback_status(PlaybackState::playing), "Playing");
  EXPECT_STREQ(mpris_playback_status(PlaybackState::paused), "Paused");
  EXPECT_STREQ(mpris_playback_status(PlaybackState::none), "Stopped");
}

}  // namespace
}  // namespace nelv::integration
