/*
 * Feeds load results, visibility, network changes, timer expiry and the user's reloads into one
 * backoff state machine, whose returned steps apply() carries out. Timer and reachability answers
 * come back through apply() too, so one step can lead to the next.
 */
#include "integration/site_reload.hpp"

#include "core/config.hpp"
#include "integration/logic/load_failure.hpp"

namespace nelv::integration {
namespace {

LoadResult result_of(const platform::PageLoadEvent& outcome) {
  if (!outcome.failed) return LoadResult::loaded;
  return is_network_failure(outcome.error_domain, outcome.error_code) ? LoadResult::network_failure
                                                                      : LoadResult::other_failure;
}

}  // namespace

// Members are initialised in declaration order: monitor_ has to come before backoff_, which takes
// its starting availability from it.
SiteReload::SiteReload(platform::Window& window)
    : window_(window),
      monitor_([this](bool available) { apply(backoff_.network_changed(available)); }),
      backoff_(window.is_visible(), monitor_.available(), core::hidden_site_retry_seconds()) {}

// Both listeners own a share of the object, so it lives on even if the caller drops the returned
// pointer.
std::shared_ptr<SiteReload> SiteReload::attach(platform::Window& window) {
  auto reload = std::make_shared<SiteReload>(window);
  window.page().add_load_listener(
      [reload](platform::WebPage&, const platform::PageLoadEvent& event) {
        if (event.stage != platform::PageLoad::finished) return;
        // Stored before apply() runs, since the resulting steps may probe this address at once.
        if (event.failed) reload->failed_uri_ = event.uri;
        reload->apply(reload->backoff_.load_finished(result_of(event)));
      });
  window.add_visibility_listener([reload](platform::Window&, bool visible) {
    reload->apply(reload->backoff_.visibility_changed(visible));
  });
  return reload;
}

void SiteReload::reload() { apply(backoff_.reload_requested()); }

void SiteReload::apply(const ReloadSteps& steps) {
  // Cancelling comes first, so steps that also carry timer_seconds leave the new timer running.
  if (steps.cancel_timer) timer_.cancel();
  if (steps.timer_seconds)
    timer_.start_seconds(*steps.timer_seconds, [this] { apply(backoff_.timer_fired()); });
  if (steps.check_reachable) {
    // The answer may come after the page loaded by other means; the backoff
    // then ignores it.
    monitor_.can_reach(failed_uri_,
                       [this](bool reachable) { apply(backoff_.reachability_known(reachable)); });
  }
  if (steps.reload)
    window_.page().reload(steps.by_user ? platform::LoadCause::user
                                        : platform::LoadCause::automatic);
}

}  // namespace nelv::integration
