/*
 * Takes a process's footprint from a reading, then reports when a later reading is over the
 * derived budget while the site has stood still long enough. Times must come from one microsecond
 * clock, as they are subtracted from each other.
 */
#include "integration/logic/web_process_budget.hpp"

#include <algorithm>

namespace nelv::integration {

std::uint64_t web_process_budget(const WebProcessLimits& limits, std::uint64_t footprint_bytes) {
  // With the default limits 100 MiB gives max(200, 356) = 356 MiB; from 256 MiB up the factor
  // decides.
  return std::max(footprint_bytes * limits.footprint_factor,
                  footprint_bytes + limits.headroom_bytes);
}

void WebProcessBudget::page_loaded(std::int64_t now_us) {
  if (loaded_at_) return;
  loaded_at_ = now_us;
  still_since_us_ = std::max(still_since_us_, now_us);
}

void WebProcessBudget::played(std::int64_t at_us) {
  // The maximum keeps a late report of earlier playing from lengthening the standstill.
  still_since_us_ = std::max(still_since_us_, at_us);
}

bool WebProcessBudget::over_budget_unnoticed(std::optional<std::uint64_t> bytes,
                                             SiteActivity activity, std::int64_t now_us) {
  if (activity == SiteActivity::playing) played(now_us);
  if (!loaded_at_ || !bytes) return false;
  if (!footprint_) {
    if (now_us - *loaded_at_ < limits_.footprint_delay_us) return false;
    footprint_ = *bytes;
  }
  if (*bytes <= web_process_budget(limits_, *footprint_)) {
    armed_ = true;
    return false;
  }
  const std::int64_t still_us = now_us - still_since_us_;
  const bool unnoticed =
      (activity == SiteActivity::stopped && still_us >= limits_.quiet_pause_us) ||
      (activity == SiteActivity::paused_track && still_us >= limits_.paused_pause_us);
  if (!armed_ || !unnoticed) return false;
  // Disarmed until a reading within budget arms it again.
  armed_ = false;
  return true;
}

}  // namespace nelv::integration
