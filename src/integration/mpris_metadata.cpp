#include "integration/mpris_metadata.hpp"

#include "integration/logic/media_position.hpp"

namespace nelv::integration {
namespace {

// The object path that names the `number`th track the page declared.
std::string mpris_track_id(std::uint64_t number) {
  return "/org/nelvmusic/track/" + std::to_string(number);
}

}  // namespace

GVariant* mpris_metadata(const std::optional<TrackMetadata>& metadata,
                         const std::optional<PositionState>& position, std::uint64_t track_number) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (!metadata) {
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(kNoTrack));
    return g_variant_builder_end(&builder);
  }
  const std::string track_id = mpris_track_id(track_number);
  g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                        g_variant_new_object_path(track_id.c_str()));
  if (!metadata->title.empty())
    g_variant_builder_add(&builder, "{sv}", "xesam:title",
                          g_variant_new_string(metadata->title.c_str()));
  if (!metadata->artist.empty()) {
    const char* artists[] = {metadata->artist.c_str()};
    g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
  }
  if (!metadata->album.empty())
    g_variant_builder_add(&builder, "{sv}", "xesam:album",
                          g_variant_new_string(metadata->album.c_str()));
  if (!metadata->art_url.empty())
    g_variant_builder_add(&builder, "{sv}", "mpris:artUrl",
                          g_variant_new_string(metadata->art_url.c_str()));
  if (position && position->duration > 0)
    g_variant_builder_add(&builder, "{sv}", "mpris:length",
                          g_variant_new_int64(to_microseconds(position->duration)));
  return g_variant_builder_end(&builder);
}

const char* mpris_playback_status(PlaybackState state) {
  switch (state) {
    case PlaybackState::playing:
      return "Playing";
    case PlaybackState::paused:
      return "Paused";
    case PlaybackState::none:
      break;
  }
  return "Stopped";
}

}  // namespace nelv::integration
