#include "integration/mpris_player.hpp"

#include <unistd.h>

#include <memory>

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
    <property name="Volume" type="d" access="read"/>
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

GVariant* empty_strv() { return g_variant_new_strv(nullptr, 0); }

}  // namespace

MprisPlayer::MprisPlayer(std::string site_origin, const ShellCommands& commands)
    : site_origin_(std::move(site_origin)),
      commands_(commands),
      bus_(kObjectPath, kIntrospection, interfaces()),
      rate_(kDeclarationBurst, kDeclarationsPerSecond) {}

MprisPlayer::~MprisPlayer() {
  if (held_source_) g_source_remove(held_source_);
}

std::vector<platform::BusInterface> MprisPlayer::interfaces() {
  const auto play_pause_when = [this](bool playing) {
    return [this, playing](GVariant*) {
      if ((state_.declared.playback == PlaybackState::playing) == playing)
        playback(ShellCommand::play_pause);
    };
  };
  const auto read = [this](GVariant* (MprisPlayer::*reader)(std::string_view) const) {
    return [this, reader](std::string_view name) { return (this->*reader)(name); };
  };
  return {
      {kRootInterface,
       {{"Raise", [this](GVariant*) { commands_.perform(*app_, ShellCommand::show_main); }},
        {"Quit",
         [this](GVariant*) {
           // The tray's way out, an orderly exit that saves the state, once
           // the answer has gone out.
           g_idle_add(
               [](gpointer self) {
                 const auto* player = static_cast<MprisPlayer*>(self);
                 player->commands_.perform(*player->app_, ShellCommand::quit);
                 return G_SOURCE_REMOVE;
               },
               this);
         }}},
       read(&MprisPlayer::root_property)},
      {kPlayerInterface,
       {{"PlayPause", [this](GVariant*) { playback(ShellCommand::play_pause); }},
        {"Play", play_pause_when(false)},
        {"Pause", play_pause_when(true)},
        {"Stop", play_pause_when(true)},
        {"Next", [this](GVariant*) { playback(ShellCommand::next); }},
        {"Previous", [this](GVariant*) { playback(ShellCommand::previous); }},
        // Seek, SetPosition and OpenUri do nothing: CanSeek is false and
        // the player opens no addresses.
        {"Seek", {}},
        {"SetPosition", {}},
        {"OpenUri", {}}},
       read(&MprisPlayer::player_property)},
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
  auto change = next_mpris_state(state_, declaration, now);
  if (page_plays() || change.state.declared.playback == PlaybackState::playing)
    last_played_us_ = now;
  state_ = std::move(change.state);
  shown_.emit(state_.declared, state_.page);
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

void MprisPlayer::playback(ShellCommand command) const {
  if (state_.page) commands_.perform(*app_, command);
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
