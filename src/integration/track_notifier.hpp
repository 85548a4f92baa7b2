#pragma once
// Says what is playing when the window is not in front: one desktop
// notification per track change (title, artist and album, the cover as its
// image), each replacing the one before, through the desktop's notification
// server or, where only that exists, the desktop portal. A session without
// either shows none.
//
// The bus is used asynchronously on the GUI thread. The cover is the
// cover cache's file, asked for only when a notification server is there to
// show it.

#include <memory>
#include <string>
#include <string_view>

#include "integration/cover_cache.hpp"
#include "integration/logic/media_declaration.hpp"
#include "platform/service.hpp"
#include "platform/window_handle.hpp"

namespace nelv::integration {

class TrackNotifier final : public platform::Service {
 public:
  // Covers the cover cache may have (see TrackAnnouncer) are shown from
  // `covers`.
  TrackNotifier(std::string site_origin, CoverCache& covers);
  ~TrackNotifier() override;
  TrackNotifier(const TrackNotifier&) = delete;
  TrackNotifier& operator=(const TrackNotifier&) = delete;

  std::string_view name() const override { return "track notifier"; }
  std::expected<void, std::string> start(platform::App& app) override;
  // `main`, once it exists: nothing is announced while it is in front.
  void set_main_window(platform::WindowHandle main);

  // What the player shows after a declaration, or after the page went away.
  void player_shows(const MediaDeclaration& declared);

  struct Announcer;

 private:
  std::shared_ptr<Announcer> announcer_;
};

}  // namespace nelv::integration
