/*
 * Turns one player property value into the GVariant that goes out on D-Bus. std::visit picks the
 * ToVariant overload for the alternative held, and a track goes on to metadata(), which builds a
 * dictionary. Nothing is kept between calls.
 */
#include "integration/mpris_metadata.hpp"

namespace nelv::integration {
namespace {

void add_text(GVariantBuilder& builder, const char* key, const std::string& text) {
  if (!text.empty())
    g_variant_builder_add(&builder, "{sv}", key, g_variant_new_string(text.c_str()));
}

GVariant* metadata(const MprisTrack& track) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  // Added unconditionally, so track_id must be a valid D-Bus object path even when the other
  // fields are empty.
  g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                        g_variant_new_object_path(track.track_id.c_str()));
  add_text(builder, "xesam:title", track.title);
  if (!track.artist.empty()) {
    // The array only borrows the artist's text; g_variant_new_strv copies it before the array goes
    // out of scope.
    const char* artists[] = {track.artist.c_str()};
    g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
  }
  add_text(builder, "xesam:album", track.album);
  add_text(builder, "mpris:artUrl", track.art_url);
  // Zero or less gets no entry; three minutes goes out as 180000000.
  if (track.length_us > 0)
    g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(track.length_us));
  return g_variant_builder_end(&builder);
}

struct ToVariant {
  GVariant* operator()(bool value) const { return g_variant_new_boolean(value); }
  GVariant* operator()(double value) const { return g_variant_new_double(value); }
  GVariant* operator()(std::int64_t value) const { return g_variant_new_int64(value); }
  GVariant* operator()(const std::string& value) const {
    return g_variant_new_string(value.c_str());
  }
  GVariant* operator()(const MprisTrack& track) const { return metadata(track); }
};

}  // namespace

GVariant* mpris_variant(const MprisValue& value) { return std::visit(ToVariant{}, value); }

}  // namespace nelv::integration
