#include "integration/mpris_player.hpp"

#include <unistd.h>

#include <cmath>
#include <memory>
#include <utility>

#include "core/config.hpp"
#include "integration/mpris_metadata.hpp"

namespace nelv::integration {
namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

// The relay in the page already coalesces to kMaxDeclarationsPerSecond; the
// small burst absorbs its messages arriving bunched up after a busy spell of
// the GUI thread, and the rate holds whatever else might post to the channel
// to the same bounded cost.
constexpr double kDeclarationBurst = 4;
constexpr auto kDeclarationsPerSecond = static_cast<double>(kMaxDeclarationsPerSecond);

// With an explicit length of 0 GLib accepts the null pointer and builds an empty "as" value.
GVariant* empty_strv() { return g_variant_new_strv(nullptr, 0); }

}  // namespace

MprisPlayer::MprisPlayer(std::string site_origin, ShellCommands& commands, CoverCache& covers)
    : site_origin_(std::move(site_origin)),
      commands_(commands),
      covers_(covers),
      bus_(kObjectPath, kIntrospection, interfaces()),
      rate_(kDeclarationBurst, kDeclarationsPerSecond) {}

MprisPlayer::~MprisPlayer() {
  if (held_source_) g_source_remove(held_source_);
}

std::vector<platform::BusInterface> MprisPlayer::interfaces() {
  // Each playback method as the request it makes of the page; which way it
  // reaches the page, and whether it asks anything at all, is page_call()'s.
  const auto request = [this](PageRequest asked) {
    return [this, asked](GVariant*) { playback(asked); };
  };
  return {
      {kRootInterface,
       {{"Raise", [this](GVariant*) { commands_.perform(*app_, ShellCommand::show_main); }},
        {"Quit",
         [this](GVariant*) {
           // After the answer has gone out, the tray's way out: an orderly
           // exit that saves the state.
           g_idle_add(
               [](gpointer self) {
                 const auto* player = static_cast<MprisPlayer*>(self);
                 player->commands_.perform(*player->app_, ShellCommand::quit);
                 return G_SOURCE_REMOVE;
               },
               this);
         }}},
       [this](std::string_view name) { return root_property(name); },
       {}},
      {kPlayerInterface,
       {{"PlayPause", request(PageRequest::play_pause)},
        {"Play", request(PageRequest::play)},
        {"Pause", request(PageRequest::pause)},
        {"Stop", request(PageRequest::stop)},
        {"Next", request(PageRequest::next)},
        {"Previous", request(PageRequest::previous)},
        {"Seek",
         [this](GVariant* parameters) {
           gint64 offset = 0;
           g_variant_get(parameters, "(x)", &offset);
           seek(PageRequest::seek_by, static_cast<double>(offset) / 1e6);
         }},
        {"SetPosition",
         [this](GVariant* parameters) {
           const gchar* track_id = nullptr;
           gint64 position = 0;
           g_variant_get(parameters, "(&ox)", &track_id, &position);
           if (const auto target = set_position_target(state_, track_id, position))
             seek(PageRequest::seek_to, *target);
         }},
        // The player opens no addresses.
        {"OpenUri", {}}},
       [this](std::string_view name) { return player_property(name); },
       [this](std::string_view name, GVariant* value, GError** error) {
         if (name == "Volume") return set_volume(value, error);
         g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s is read-only",
                     std::string(name).c_str());
         return false;
       }},
  };
}

std::expected<void, std::string> MprisPlayer::start(platform::App& app) {
  app_ = &app;
  if (!bus_.publish()) return {};
  // A second shell on the same bus (one started without the single-instance
  // service) shows up as a player of its own.
  if (bus_.request_name(kMprisBusName) == platform::NameRequest::taken)
    bus_.request_name(std::string(kMprisBusName) + ".instance" + std::to_string(getpid()));
  if (bus_.bus_name().empty()) bus_.withdraw();
  return {};
}

void MprisPlayer::exit(platform::App&) { bus_.release_name(); }

void MprisPlayer::exit_abandoned(platform::App&) {
  if (bus_.published() && bus_.take_name_again() != platform::NameRequest::owner) bus_.withdraw();
}

void MprisPlayer::receive(const std::string& document_uri, const std::string& message) {
  if (!is_document_of_origin(document_uri, site_origin_)) return forget_page();
  const std::int64_t now = g_get_monotonic_time();
  if (!rate_.take(now)) {
    held_ = message;
    if (!held_source_) {
      const auto wait_ms = static_cast<guint>((rate_.wait_us(now) + 999) / 1000);
      held_source_ = g_timeout_add(wait_ms, on_held_declaration, this);
    }
    return;
  }
  // A declaration that cannot be read leaves the player as it was.
  if (auto declaration = parse_media_declaration(message)) apply(*declaration);
}

void MprisPlayer::forget_page() {
  held_.reset();
  apply(std::nullopt);
}

gboolean MprisPlayer::on_held_declaration(gpointer self) {
  auto* player = static_cast<MprisPlayer*>(self);
  player->held_source_ = 0;
  if (auto held = std::exchange(player->held_, std::nullopt)) {
    const std::int64_t now = g_get_monotonic_time();
    player->rate_.take(now);
    if (auto declaration = parse_media_declaration(*held)) player->apply(*declaration);
  }
  return G_SOURCE_REMOVE;
}

void MprisPlayer::apply(const std::optional<MediaDeclaration>& declaration) {
  const std::int64_t now = g_get_monotonic_time();
  // The desktop loads no remote pictures, so the player shows the cover's
  // file of our own, or none yet.
  std::optional<MediaDeclaration> shown = declaration;
  applying_ = true;
  if (shown && shown->metadata) shown->metadata->art_url = shown_cover(*shown->metadata);
  applying_ = false;
  auto change = next_mpris_state(state_, shown, now);
  if (page_plays() || change.state.declared.playback == PlaybackState::playing)
    last_played_us_ = now;
  state_ = std::move(change.state);
  shown_changed_.emit(declaration.value_or(MediaDeclaration{}), state_.page);
  publish(change);
}

std::string MprisPlayer::shown_cover(const TrackMetadata& track) {
  const std::string& art_url = track.art_url;
  if (art_url != cover_declared_) {
    const auto& shown = state_.declared.metadata;
    const bool same_track = shown && shown->title == track.title && shown->artist == track.artist &&
                            shown->album == track.album;
    cover_declared_ = art_url;
    // The same track keeps the cover it shows until its new one is had, and
    // keeps it if that one cannot be; another track shows none meanwhile.
    if (!same_track || art_url.empty()) cover_file_.clear();
    // Fetched only for a player the desktop can see.
    if (!art_url.empty() && bus_.published())
      covers_.request(art_url, [this, art_url](const std::optional<std::string>& file_url) {
        take_cover(art_url, file_url);
      });
  }
  return cover_file_;
}

void MprisPlayer::take_cover(const std::string& art_url,
                             const std::optional<std::string>& file_url) {
  if (art_url != cover_declared_ || !file_url) return;
  cover_file_ = *file_url;
  // A cover known at once goes out with the declaration being applied.
  if (applying_ || !state_.page || !state_.declared.metadata) return;
  MediaDeclaration with_cover = state_.declared;
  with_cover.metadata->art_url = cover_file_;
  auto change = next_mpris_state(state_, with_cover, g_get_monotonic_time());
  state_ = std::move(change.state);
  publish(change);
}

void MprisPlayer::publish(const MprisChange& change) const {
  if (!bus_.published()) return;
  if (!change.changed.empty()) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [name, value] : change.changed)
      g_variant_builder_add(&changed, "{sv}", std::string(name).c_str(), mpris_variant(value));
    bus_.emit_properties_changed(kPlayerInterface, g_variant_builder_end(&changed));
  }
  if (change.seeked) bus_.emit(kPlayerInterface, "Seeked", g_variant_new("(x)", *change.seeked));
}

void MprisPlayer::playback(PageRequest request) { commands_.request(request); }

void MprisPlayer::seek(PageRequest request, double value) {
  const std::int64_t now = g_get_monotonic_time();
  const auto position = position_seconds(state_, now);
  // Where the page will be: known for a seek to a position, and for one by
  // an offset from a known position.
  std::optional<double> target;
  if (request == PageRequest::seek_to)
    target = value;
  else if (position)
    target = *position + value;
  if (commands_.request(request, value, position))
    state_ = with_seek_asked(std::move(state_), now, target);
}

bool MprisPlayer::set_volume(GVariant* volume, GError** error) {
  const double level = g_variant_get_double(volume);
  if (std::isnan(level)) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "The volume is not a number");
    return false;
  }
  // Above 1 and below 0 are held at the bounds, as the media interface asks.
  if (!commands_.request(PageRequest::set_volume, level)) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "No page of the site takes the volume");
    return false;
  }
  return true;
}

GVariant* MprisPlayer::root_property(std::string_view name) const {
  if (name == "CanQuit" || name == "CanRaise") return g_variant_new_boolean(TRUE);
  if (name == "HasTrackList") return g_variant_new_boolean(FALSE);
  if (name == "Identity") return g_variant_new_string("NelvMusic");
  if (name == "DesktopEntry")
    return g_variant_new_string(std::string(core::kDesktopEntryName).c_str());
  if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return empty_strv();
  return nullptr;
}

GVariant* MprisPlayer::player_property(std::string_view name) const {
  // Asked for rarely, so every value is worked out afresh: Position above
  // all must be the one at the moment of asking.
  for (const auto& property : mpris_player_properties(state_, g_get_monotonic_time()))
    if (property.name == name) return mpris_variant(property.value);
  return nullptr;
}

}  // namespace nelv::integration
