#include "integration/logic/track_notification.hpp"

#include <gtest/gtest.h>

namespace nelv::integration {
namespace {

constexpr const char* kSite = "http://127.0.0.1:47811";

MediaDeclaration declared(std::string title, std::string artist, std::string album = "",
                          std::string art_url = "",
                          PlaybackState playback = PlaybackState::playing) {
  return {.metadata = TrackMetadata{std::move(title), std::move(artist), std::move(album),
                                    std::move(art_url)},
          .playback = playback};
}

TEST(TrackNotification, OnlyATrackChangeAwayFromMainIsAnnounced) {
  TrackAnnouncer announcer(kSite);
  // The first track after the start is what was there, not a change.
  EXPECT_FALSE(announcer.next(declared("Один", "А"), false));
  const auto cover = std::string(kSite) + "/static/cover.png";
  EXPECT_EQ(announcer.next(declared("Два", "Б", "Альбом", cover), false),
            (TrackNotification{"Два", "Б\nАльбом", cover}));
  // Position, cover, play or pause, and the page going and coming back with
  // the same track are no change.
  EXPECT_FALSE(announcer.next(declared("Два", "Б", "", "", PlaybackState::paused), false));
  EXPECT_FALSE(announcer.next(MediaDeclaration{}, false));
  EXPECT_FALSE(announcer.next(declared("Два", "Б", "Другой"), false));
  // Another artist with the same title is another track.
  EXPECT_EQ(announcer.next(declared("Два", "В"), false), (TrackNotification{"Два", "В", ""}));
  // Seen in main: no notification, and it is the track from then on.
  EXPECT_FALSE(announcer.next(declared("Три", "Г"), true));
  EXPECT_FALSE(announcer.next(declared("Три", "Г"), false));
  // A track without a title says nothing to announce.
  EXPECT_FALSE(announcer.next(declared("", "Г"), false));
}

TEST(TrackNotification, ARefusedCoverIsLeftOutAndTheBodyEscapedForMarkup) {
  TrackAnnouncer announcer(kSite);
  announcer.next(declared("Первый", ""), false);
  EXPECT_EQ(announcer.next(declared("Без артиста", "", "Альбом", "file:///etc/passwd"), false),
            (TrackNotification{"Без артиста", "Альбом", ""}));
  constexpr std::string_view kText = "<i>A&B</i> \"x\" 'y'";
  constexpr std::string_view kEscaped = "&lt;i&gt;A&amp;B&lt;/i&gt; \"x\" 'y'";
  // A server that has not told its capabilities yet may read markup.
  EXPECT_EQ(notification_body(kText, std::nullopt), kEscaped);
  EXPECT_EQ(notification_body(kText, true), kEscaped);
  EXPECT_EQ(notification_body(kText, false), kText);
}

}  // namespace
}  // namespace nelv::integration
