#include "integration/logic/suspend_inhibit.hpp"

#include <algorithm>
#include <utility>

#include "integration/logic/reload_backoff.hpp"

namespace nelv::integration {

bool wants_suspend_inhibited(PlaybackState playback) { return playback == PlaybackState::playing; }

bool is_definite_refusal(std::string_view dbus_error_name) {
  constexpr std::array<std::string_view, 6> kNeverGranted{
      "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
      "org.freedesktop.DBus.Error.UnknownObject",  "org.freedesktop.DBus.Error.UnknownInterface",
      "org.freedesktop.DBus.Error.UnknownMethod",  "org.freedesktop.DBus.Error.InvalidArgs",
  };
  return std::ranges::find(kNeverGranted, dbus_error_name) != kNeverGranted.end();
}

InhibitStep InhibitPlan::ask_if_wanted() {
  // One inhibitor at a time: nothing new while one is held or asked for.
  if (!wanted_ || pending_ || held_) return {};
  for (std::size_t i = 0; i < kInhibitServiceCount; ++i) {
    if (!present_[i] || refused_[i] || backing_off_[i]) continue;
    pending_ = InhibitRequest{static_cast<InhibitService>(i), next_id_++};
    return {.request = pending_};
  }
  return {};
}

InhibitStep InhibitPlan::set_wanted(bool wanted) {
  wanted_ = wanted;
  if (wanted) return ask_if_wanted();
  // A request under way is answered later and given back then.
  return {.release = std::exchange(held_, std::nullopt)};
}

InhibitStep InhibitPlan::set_present(InhibitService service, bool present) {
  const std::size_t i = index(service);
  if (present_[i] == present) return {};
  present_[i] = present;
  // A service that comes anew may well answer now; it is asked afresh.
  refused_[i] = false;
  failures_[i] = 0;
  backing_off_[i] = false;
  if (!present) {
    if (held_ && held_->service == service) held_.reset();
    if (pending_ && pending_->service == service) pending_.reset();
  }
  return ask_if_wanted();
}

InhibitStep InhibitPlan::granted(const InhibitRequest& request) {
  if (pending_ != request) {
    // Late: the plan moved on (the service left and came back, or another
    // was asked). The inhibitor must not stay behind.
    return {.release = request};
  }
  pending_.reset();
  failures_[index(request.service)] = 0;
  if (!wanted_) return {.release = request};
  held_ = request;
  return {};
}

bool InhibitPlan::forget(const InhibitRequest& request) {
  if (held_ == request)
    held_.reset();
  else if (pending_ == request)
    pending_.reset();
  else
    return false;
  return true;
}

InhibitStep InhibitPlan::refused(const InhibitRequest& request) {
  if (!forget(request)) return {};
  refused_[index(request.service)] = true;
  return ask_if_wanted();
}

InhibitStep InhibitPlan::failed(const InhibitRequest& request) {
  if (!forget(request)) return {};
  const std::size_t i = index(request.service);
  const int attempt = failures_[i];
  // The count stops where the delay has long reached its longest.
  failures_[i] = std::min(attempt + 1, 16);
  backing_off_[i] = true;
  InhibitStep step = ask_if_wanted();
  step.retry = InhibitStep::Retry{
      request.service,
      std::chrono::seconds(backoff_seconds(attempt, static_cast<int>(kFirstRetryDelay.count()),
                                           static_cast<int>(kLongestRetryDelay.count())))};
  return step;
}

InhibitStep InhibitPlan::retry_due(InhibitService service) {
  backing_off_[index(service)] = false;
  return ask_if_wanted();
}

}  // namespace nelv::integration
