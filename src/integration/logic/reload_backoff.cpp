#include "integration/logic/reload_backoff.hpp"

#include <algorithm>
#include <utility>

namespace nelv::integration {

int backoff_seconds(int attempt, int first, int longest) {
  // Doubling stops at the cap long before it could overflow.
  int delay = first;
  for (int step = 0; step < attempt && delay < longest; ++step) delay *= 2;
  return std::min(delay, longest);
}

ReloadSteps ReloadBackoff::reload_now() {
  ReloadSteps steps;
  steps.reload = true;
  steps.cancel_timer = timer_armed_;
  timer_armed_ = false;
  in_flight_ = true;
  return steps;
}

ReloadSteps ReloadBackoff::arm(int seconds) {
  ReloadSteps steps;
  steps.timer_seconds = seconds;
  timer_armed_ = true;
  return steps;
}

ReloadSteps ReloadBackoff::arm_next() { return arm(backoff_seconds(attempt_++)); }

ReloadSteps ReloadBackoff::arm_hidden() { return arm(hidden_retry_seconds_); }

ReloadSteps ReloadBackoff::load_finished(LoadResult result) {
  in_flight_ = false;
  failing_ = result == LoadResult::network_failure;
  if (failing_) return visible_ ? arm_next() : arm_hidden();
  // A page that loaded (or that the site itself refused) is left alone, even
  // when it later loses the network: the site handles that on its own.
  if (!failing_) attempt_ = 0;
  ReloadSteps steps;
  steps.cancel_timer = timer_armed_;
  timer_armed_ = false;
  return steps;
}

ReloadSteps ReloadBackoff::visibility_changed(bool visible) {
  visible_ = visible;
  if (!failing_ || in_flight_) return {};
  if (!visible) return arm_hidden();
  // The user just came back to the window: start again with a short delay.
  attempt_ = 0;
  return arm_next();
}

ReloadSteps ReloadBackoff::network_changed(bool available) {
  const bool was_available = std::exchange(network_available_, available);
  if (!failing_ || in_flight_ || !available) return {};
  if (!was_available) {
    attempt_ = 0;
    return reload_now();
  }
  // Available all along, yet the routes changed (another Wi-Fi, a VPN): ask
  // whether the site can be reached before loading it.
  ReloadSteps steps;
  steps.check_reachable = true;
  return steps;
}

ReloadSteps ReloadBackoff::reachability_known(bool reachable) {
  if (!reachable || !failing_ || in_flight_) return {};
  return reload_now();
}

ReloadSteps ReloadBackoff::timer_fired() {
  timer_armed_ = false;
  if (!failing_ || in_flight_) return {};
  return reload_now();
}

ReloadSteps ReloadBackoff::reload_requested() {
  ReloadSteps steps = reload_now();
  steps.by_user = true;
  return steps;
}

}  // namespace nelv::integration
