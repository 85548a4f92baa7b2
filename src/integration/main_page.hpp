#pragma once
// The site's page in main, and everything the shell does with it: the
// media player hears its declarations and forgets them with its document;
// it is loaded again after its engine's process died, quietly after a
// network failure, and in a fresh engine process once that has outgrown its
// budget; its zoom is the user's and kept.

#include <memory>

#include "integration/mpris_player.hpp"
#include "integration/page_zoom.hpp"
#include "integration/site_reload.hpp"
#include "platform/application.hpp"
#include "platform/window.hpp"

namespace nelv::integration {

class MainPage {
 public:
  // Follows `main`'s page for as long as its web view lives.
  static std::shared_ptr<MainPage> attach(platform::App& app, platform::Window& main,
                                          MprisPlayer& player);

  MainPage(std::shared_ptr<SiteReload> reload, std::shared_ptr<PageZoom> zoom);
  MainPage(const MainPage&) = delete;
  MainPage& operator=(const MainPage&) = delete;

  // The user's reload (the keys): of the page shown, or of the one that failed.
  void reload() { reload_->reload(); }
  const std::shared_ptr<PageZoom>& zoom() const { return zoom_; }

 private:
  std::shared_ptr<SiteReload> reload_;
  std::shared_ptr<PageZoom> zoom_;
};

}  // namespace nelv::integration
