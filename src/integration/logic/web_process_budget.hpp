#pragma once
// When the web engine's process behind the site's pages has grown so far
// that it is worth starting afresh, and when that would go unnoticed.
//
// The engine keeps memory for every frame a playing page's script changes;
// a fresh process gives it back, but it reloads the pages, so it happens
// only once the site has stood still for a while, shown or not: a page that
// stopped after a pause, a paused track (which the user may take up again
// from the tray or a media key) only after a long one.

#include <cstdint>
#include <optional>

namespace nelv::integration {

// What the site does at a reading of its process.
enum class SiteActivity : std::uint8_t { playing, paused_track, stopped };

struct WebProcessLimits {
  // How long after the site's first load the process's size is taken as its
  // footprint: long enough for the pages and their first tracks to settle.
  std::int64_t footprint_delay_us = 600'000'000;
  // How long the site must have stood still before a stopped page, and a
  // paused track, may be loaded again.
  std::int64_t quiet_pause_us = 300'000'000;
  std::int64_t paused_pause_us = 1'800'000'000;
  // The budget is this many times the footprint, and at least the footprint
  // plus the headroom.
  std::uint64_t footprint_factor = 2;
  std::uint64_t headroom_bytes = 256ull << 20;
};

// The budget for a process whose footprint is `footprint_bytes`.
std::uint64_t web_process_budget(const WebProcessLimits& limits, std::uint64_t footprint_bytes);

class WebProcessBudget {
 public:
  explicit WebProcessBudget(const WebProcessLimits& limits) : limits_(limits) {}

  // The site's first finished load; later calls change nothing.
  void page_loaded(std::int64_t now_us);
  // The site played (made a sound or said it plays) at `at_us`.
  void played(std::int64_t at_us);
  // A reading of the process's memory (none while it has no process) with
  // what the site does now. True: start the process afresh now. After that, the next fresh start
  // waits until a reading comes in under budget: a process that is over it
  // from its start gains nothing from another.
  bool over_budget_unnoticed(std::optional<std::uint64_t> bytes, SiteActivity activity,
                             std::int64_t now_us);

  std::optional<std::uint64_t> footprint() const { return footprint_; }

 private:
  WebProcessLimits limits_;
  std::optional<std::int64_t> loaded_at_;
  std::optional<std::uint64_t> footprint_;
  // Since when nothing has played (from the first load on).
  std::int64_t still_since_us_ = 0;
  bool armed_ = true;
};

}  // namespace nelv::integration
