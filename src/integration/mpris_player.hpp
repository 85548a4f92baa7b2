#pragma once
// The shell's player on the desktop's media interface (MPRIS2): the
// desktop's media widgets and media keys see one player named NelvMusic that
// can raise and quit the shell, drives the page through its bridge or its
// own media session handlers (play, pause, tracks, seeks), sets the volume of
// its media elements, and shows what the site declares through its media
// session.

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integration/cover_cache.hpp"
#include "integration/logic/media_declaration.hpp"
#include "integration/logic/message_rate.hpp"
#include "integration/logic/mpris_state.hpp"
#include "integration/shell_commands.hpp"
#include "platform/application.hpp"
#include "platform/bus_export.hpp"
#include "platform/logic/signal.hpp"
#include "platform/service.hpp"

namespace nelv::integration {

inline constexpr const char* kMprisBusName = "org.mpris.MediaPlayer2.nelvmusic";

class MprisPlayer final : public platform::Service {
 public:
  // Told, on the GUI thread, what the player shows after every declaration
  // and when the page goes away (the second argument, whether a page of the
  // site is there, false: nothing declared, Stopped).
  using ShownChanged = platform::Signal<const MediaDeclaration&, bool>;

  // `site_origin` is the only origin whose declarations are taken; the
  // player's methods are carried out as `commands`; the track's cover is
  // shown as the file `covers` keeps of it, never as the page's address.
  MprisPlayer(std::string site_origin, ShellCommands& commands, CoverCache& covers);
  MprisPlayer(const MprisPlayer&) = delete;
  MprisPlayer& operator=(const MprisPlayer&) = delete;
  ~MprisPlayer() override;

  std::string_view name() const override { return "media player"; }
  // Publishes the player. Without a session bus the shell runs without one.
  std::expected<void, std::string> start(platform::App& app) override;
  void exit(platform::App& app) override;
  void exit_abandoned(platform::App& app) override;

  // GUI thread: a declaration the top frame of `main` sent while showing
  // `document_uri`. A document of another origin leaves the player empty and
  // offering no commands. The page's relay already sends at most
  // kMaxDeclarationsPerSecond; declarations beyond that are held back here
  // too, the latest one replacing an earlier one still held.
  void receive(const std::string& document_uri, const std::string& message);
  // GUI thread: `main` holds no page of the site (its engine's process died,
  // or it shows another document). The player is stopped, empty and offers
  // no commands until the site's page declares again.
  void forget_page();
  // What asks the desktop for something while the site plays follows the
  // player's state from here.
  void add_shown_listener(ShownChanged::Listener listener) {
    shown_changed_.connect(std::move(listener));
  }
  // Whether the site's page says it plays now or holds a paused track, and
  // when it last said it played or stopped playing (none before it ever
  // played).
  bool page_plays() const { return state_.declared.playback == PlaybackState::playing; }
  bool page_paused() const { return state_.declared.playback == PlaybackState::paused; }
  std::optional<std::int64_t> last_played_us() const { return last_played_us_; }

 private:
  // The media interface's methods and properties, for the bus.
  std::vector<platform::BusInterface> interfaces();
  GVariant* root_property(std::string_view name) const;
  GVariant* player_property(std::string_view name) const;
  static gboolean on_held_declaration(gpointer self);

  // Asks the page for `volume`; false with `error` set when there is no
  // number or no page to take it.
  bool set_volume(GVariant* volume, GError** error);
  // Asks the page to seek; the page's next position is announced as Seeked.
  void seek(PageRequest request, double value);
  // The page declared (or, with std::nullopt, went away): the new state's
  // changes go out on the bus.
  void apply(const std::optional<MediaDeclaration>& declaration);
  // The properties `change` changed, and any jump, go out on the bus.
  void publish(const MprisChange& change) const;
  // The cover to show for the declared `track`: its cover's file once the
  // cover cache has it, asked for here the first time; empty until then.
  std::string shown_cover(const TrackMetadata& track);
  void take_cover(const std::string& art_url, const std::optional<std::string>& file_url);
  // A playback request, while a page of the site is there to take it.
  void playback(PageRequest request);

  std::string site_origin_;
  ShellCommands& commands_;
  CoverCache& covers_;
  platform::App* app_ = nullptr;
  platform::BusExport bus_;

  MprisState state_;
  // The cover the page declared last, and the file shown for it.
  std::string cover_declared_;
  std::string cover_file_;
  bool applying_ = false;
  std::optional<std::int64_t> last_played_us_;
  MessageRate rate_;
  std::optional<std::string> held_;
  guint held_source_ = 0;
  ShownChanged shown_changed_;
};

// Whether the site plays in `page`: the page says it plays without a sound
// while a track buffers, and a sound plays where the page declares nothing.
inline bool site_plays(const platform::WebPage& page, const MprisPlayer& player) {
  return page.is_playing_audio() || player.page_plays();
}

}  // namespace nelv::integration
