#pragma once
// When the web engine's process behind the site's pages has grown so far
// that it is worth starting afresh, and when that would go unnoticed.
//
// The engine keeps memory for every frame a playing page's script changes;
// a fresh process gives it back, but it reloads the pages, so it happens
// only while nothing plays and either no window of the site is shown or
// playback has stood still for a while.

#include <cstdint>
#include <optional>

namespace nelv::integration {

struct WebProcessLimits {
  // How long after the site's first load the process's size is taken as its
  // footprint: long enough for the pages and their first tracks to settle.
  std::int64_t footprint_delay_us = 600'000'000;
  // How long playback must have stood still before a shown page may be
  // loaded again.
  std::int64_t quiet_pause_us = 300'000'000;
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
  // whether a window of the site is on the screen and the site plays now.
  // True: start the process afresh now. After that, the next fresh start
  // waits until a reading comes in under budget: a process that is over it
  // from its start gains nothing from another.
  bool over_budget_unnoticed(std::optional<std::uint64_t> bytes, bool shown, bool playing,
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
