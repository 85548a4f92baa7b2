#pragma once
// Starts the web engine's process behind the site's pages afresh once it has
// outgrown its budget, at a moment nobody would notice: nothing plays, and
// no window of the site is shown or playback has stood still for a while.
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

  WebProcessRecycle(platform::App& app, MprisPlayer& player);
  WebProcessRecycle(const WebProcessRecycle&) = delete;
  WebProcessRecycle& operator=(const WebProcessRecycle&) = delete;

 private:
  void check();
  void recycle();
  void remember_footprint();
  bool site_shown();

  platform::App& app_;
  MprisPlayer& player_;
  int check_seconds_;
  WebProcessBudget budget_;
  platform::Timer timer_;
};

}  // namespace nelv::integration
