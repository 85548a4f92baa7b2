#pragma once
// Starts the web engine's process behind the site's pages afresh once it has
// outgrown its budget, at a moment nobody would notice: the site has stood
// still for a while, a long while when a paused track waits for the user.
// The pages are loaded again quietly (nothing is shown or focused, no update
// check), and the media player shows Stopped until the page declares again.

#include <memory>

#include "integration/logic/web_process_budget.hpp"
#include "integration/mpris_player.hpp"
#include "platform/application.hpp"
#include "platform/timer.hpp"

namespace nelv::integration {

class WebProcessRecycle {
 public:
  // Follows `main`'s page for as long as its web view lives; the mini-player
  // shares its web process and is loaded again with it.
  static void attach(platform::App& app, platform::Window& main, MprisPlayer& player);

  WebProcessRecycle(platform::App& app, platform::Window& main, MprisPlayer& player);
  WebProcessRecycle(const WebProcessRecycle&) = delete;
  WebProcessRecycle& operator=(const WebProcessRecycle&) = delete;

 private:
  void check();
  void recycle();
  platform::Window* mini_player();
  void remember_footprint();

  platform::App& app_;  // where the mini-player is, while it is
  platform::Window& main_;
  MprisPlayer& player_;
  int check_seconds_;
  WebProcessBudget budget_;
  platform::Timer timer_;
};

}  // namespace nelv::integration
