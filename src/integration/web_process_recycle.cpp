#include "integration/web_process_recycle.hpp"

#include <glib.h>

#include <filesystem>
#include <vector>

#include "core/config.hpp"
#include "core/window_labels.hpp"
#include "integration/logic/atomic_file.hpp"
#include "platform/diagnostics.hpp"
#include "platform/logic/memory_pressure_calibration.hpp"
#include "platform/web_process_memory.hpp"

namespace nelv::integration {
namespace {

WebProcessLimits limits_of(const core::WebProcessWatch& watch) {
  WebProcessLimits limits;
  limits.footprint_delay_us = std::int64_t{watch.footprint_seconds} * G_USEC_PER_SEC;
  limits.quiet_pause_us = std::int64_t{watch.quiet_seconds} * G_USEC_PER_SEC;
  limits.paused_pause_us = std::int64_t{watch.paused_seconds} * G_USEC_PER_SEC;
  limits.headroom_bytes = watch.headroom_bytes;
  return limits;
}

}  // namespace

WebProcessRecycle::WebProcessRecycle(platform::App& app, platform::Window& main,
                                     MprisPlayer& player)
    : app_(app),
      main_(main),
      player_(player),
      check_seconds_(core::web_process_watch().check_seconds),
      budget_(limits_of(core::web_process_watch())) {}

void WebProcessRecycle::attach(platform::App& app, platform::Window& main, MprisPlayer& player) {
  auto recycle = std::make_shared<WebProcessRecycle>(app, main, player);
  main.page().add_load_listener(
      [recycle](platform::WebPage&, const platform::PageLoadEvent& event) {
        // The watch starts with the site's first load and runs from then on.
        if (event.stage != platform::PageLoad::finished || event.failed || recycle->timer_.active())
          return;
        recycle->budget_.page_loaded(g_get_monotonic_time());
        recycle->timer_.start_seconds(recycle->check_seconds_,
                                      [recycle = recycle.get()] { recycle->check(); });
      });
  // A sound starting or stopping is playing up to that moment.
  main.page().add_audio_listener(
      [recycle](platform::WebPage&, bool) { recycle->budget_.played(g_get_monotonic_time()); });
}

platform::Window* WebProcessRecycle::mini_player() {
  return app_.find_window(core::kMiniPlayerLabel);
}

void WebProcessRecycle::check() {
  timer_.start_seconds(check_seconds_, [this] { check(); });
  if (const auto played = player_.last_played_us()) budget_.played(*played);
  const bool footprint_known = budget_.footprint().has_value();
  const SiteActivity activity = site_plays(main_.page(), player_) ? SiteActivity::playing
                                : player_.page_paused()           ? SiteActivity::paused_track
                                                                  : SiteActivity::stopped;
  if (budget_.over_budget_unnoticed(platform::web_process_memory(), activity,
                                    g_get_monotonic_time()))
    recycle();
  if (!footprint_known && budget_.footprint()) remember_footprint();
}

void WebProcessRecycle::remember_footprint() {
  // The next run's memory-pressure settings are made from it: the engine
  // takes them only when its web context is made, before any page loads.
  const std::filesystem::path& record = app_.context().web_process_footprint_record;
  if (record.empty()) return;
  const auto bytes = platform::web_process_footprint();
  if (!bytes || !platform::parse_footprint_record(platform::footprint_record_text(*bytes))) return;
  std::error_code error;
  std::filesystem::create_directories(record.parent_path(), error);
  if (const auto written = write_file_atomically(record, platform::footprint_record_text(*bytes));
      !written)
    platform::report_to_user("the web process's footprint was not recorded: " + written.error());
}

void WebProcessRecycle::recycle() {
  player_.forget_page();
  // The pages share one process; after an engine death each may have had
  // one of its own. Every one of them is ended before any page is loaded
  // again, so that the loads start fresh processes.
  std::vector<platform::WebPage*> pages{&main_.page()};
  if (auto* mini = mini_player()) pages.push_back(&mini->page());
  for (auto* page : pages) page->end_web_process();
  for (auto* page : pages) page->reload(platform::LoadCause::automatic);
}

}  // namespace nelv::integration
