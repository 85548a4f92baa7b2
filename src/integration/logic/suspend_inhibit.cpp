#include "integration/logic/suspend_inhibit.hpp"

#include <utility>

namespace nelv::integration {

bool wants_suspend_inhibited(PlaybackState playback) { return playback == PlaybackState::playing; }

InhibitStep InhibitPlan::ask_if_wanted() {
  // One inhibitor at a time: nothing new while one is held or asked for.
  if (!wanted_ || pending_ || held_) return {};
  for (std::size_t i = 0; i < kInhibitServiceCount; ++i) {
    if (!present_[i] || refused_[i]) continue;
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
  if (!wanted_) return {.release = request};
  held_ = request;
  return {};
}

InhibitStep InhibitPlan::refused(const InhibitRequest& request) {
  if (held_ == request)
    held_.reset();
  else if (pending_ == request)
    pending_.reset();
  else
    return {};
  refused_[index(request.service)] = true;
  return ask_if_wanted();
}

}  // namespace nelv::integration
