/*
 * Feeds sequences of load, visibility, network, timer and key events to a ReloadBackoff and
 * compares the steps it returns after each one. The object is driven purely by calls: it answers
 * with what to do, such as arm a timer or reload, and the test plays the part of the caller that
 * would carry it out. A scenario is therefore a table of events and expected answers, run in order
 * on one object, where each answer may depend on all the events before it.
 */
#include "integration/logic/reload_backoff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nelv::integration {
namespace {

TEST(BackoffSeconds, DoublesFromTwoUpToAMinute) {
  // The index is the attempt, counted from 0, so attempt 4 waits 32 seconds and attempt 5 would
  // wait 64 but is held to 60.
  const std::vector<int> expected{2, 4, 8, 16, 32, 60, 60};
  for (int attempt = 0; attempt < static_cast<int>(expected.size()); ++attempt)
    EXPECT_EQ(backoff_seconds(attempt), expected[attempt]) << attempt;
  // Doubling a million times would overflow an int, so the limit has to hold for large attempts
  // too.
  EXPECT_EQ(backoff_seconds(1'000'000), 60);
}

enum class Event {
  loaded,
  net_fail,
  other_fail,
  shown,
  hidden,
  online,
  offline,
  reachable,
  unreachable,
  timer,
  key
};

// Turns a table entry into the matching call, so that scenarios can be plain data. Both visibility
// events, and likewise both network and both reachability events, go to one method with a
// different bool.
ReloadSteps feed(ReloadBackoff& backoff, Event event) {
  switch (event) {
    case Event::loaded:
      return backoff.load_finished(LoadResult::loaded);
    case Event::net_fail:
      return backoff.load_finished(LoadResult::network_failure);
    case Event::other_fail:
      return backoff.load_finished(LoadResult::other_failure);
    case Event::shown:
      return backoff.visibility_changed(true);
    case Event::hidden:
      return backoff.visibility_changed(false);
    case Event::online:
      return backoff.network_changed(true);
    case Event::offline:
      return backoff.network_changed(false);
    case Event::reachable:
      return backoff.reachability_known(true);
    case Event::unreachable:
      return backoff.reachability_known(false);
    case Event::timer:
      return backoff.timer_fired();
    case Event::key:
      return backoff.reload_requested();
  }
  // Reached only by a value that is none of the enumerators, since each case returns.
  return {};
}

constexpr ReloadSteps kNothing{};
constexpr ReloadSteps kReload{.reload = true};
// Expected when a reload starts while a timer is still armed, as when the network returns after a
// failure armed 2 seconds. Once the timer has fired there is nothing to cancel, and the plain
// kReload is expected.
constexpr ReloadSteps kReloadCancellingTimer{.reload = true, .cancel_timer = true};
// The key reloads even when no failure came before it; by_user tells this reload apart from the
// automatic ones.
constexpr ReloadSteps kUserReload{.reload = true, .by_user = true};
constexpr ReloadSteps kUserReloadCancellingTimer{
    .reload = true, .by_user = true, .cancel_timer = true};
// A load that succeeds while a retry is pending cancels it without reloading, and the next network
// failure waits 2 seconds again.
constexpr ReloadSteps kCancel{.cancel_timer = true};
// Coming online while the network already counted as available proves little, so the answer is a
// question. The reload follows only on reachable; unreachable leaves the timer armed, which is why
// a later reachable still cancels it.
constexpr ReloadSteps kCheck{.check_reachable = true};
// Arming again while a timer runs sets no cancel_timer: in the hidden scenario, shown answers with
// arm(2) alone although 60 seconds were armed before. The caller has to let the new delay replace
// the old one.
constexpr ReloadSteps arm(int seconds) { return {.timer_seconds = seconds}; }

struct Step {
  Event event;
  ReloadSteps expected;
};

// The two flags are the state the object starts in, before any event. They matter from the first
// step: a network failure arms 60 seconds when hidden but 2 when visible.
struct Scenario {
  const char* name;
  bool visible;
  bool network_available;
  std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Scenario; failures then show the name instead of raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class ReloadBackoffScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ReloadBackoffScenario, TakesTheseSteps) {
  const Scenario& scenario = GetParam();
  ReloadBackoff backoff(scenario.visible, scenario.network_available, 60);
  for (std::size_t index = 0; index < scenario.steps.size(); ++index) {
    const Step& step = scenario.steps[index];
    // A mismatch doesn't stop the loop, so later steps may fail as a consequence; read the lowest
    // step index first.
    EXPECT_EQ(feed(backoff, step.event), step.expected) << "step " << index;
  }
}

// Failures while hidden don't lengthen the short delays: after two of them, shown still arms 2
// seconds, and the next visible failure 4. Between a fired timer and the result of its load,
// hiding or showing arms nothing, because a reload is already on its way. For the same reason a
// second online right after the reload does nothing. Timer events after a good load or a user
// reload are late ones and must be ignored.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ReloadBackoffScenario,
    ::testing::Values(Scenario{"visible failure backs off while each retry fails",
                               true,
                               true,
                               {{Event::net_fail, arm(2)},
                                {Event::timer, kReload},
                                {Event::net_fail, arm(4)},
                                {Event::timer, kReload},
                                {Event::net_fail, arm(8)},
                                {Event::timer, kReload},
                                {Event::loaded, kNothing},
                                {Event::timer, kNothing}}},
                      Scenario{"a hidden failure is retried once a minute; shown, it starts short",
                               false,
                               true,
                               {{Event::net_fail, arm(60)},
                                {Event::timer, kReload},
                                {Event::net_fail, arm(60)},
                                {Event::shown, arm(2)},
                                {Event::timer, kReload},
                                {Event::net_fail, arm(4)},
                                {Event::hidden, arm(60)},
                                {Event::timer, kReload},
                                {Event::loaded, kNothing},
                                {Event::hidden, kNothing},
                                {Event::shown, kNothing}}},
                      Scenario{"a shown window whose reload is on its way arms nothing",
                               true,
                               true,
                               {{Event::net_fail, arm(2)},
                                {Event::timer, kReload},
                                {Event::hidden, kNothing},
                                {Event::shown, kNothing},
                                {Event::net_fail, arm(4)}}},
                      Scenario{"network back after being down reloads at once, hidden or not",
                               false,
                               false,
                               {{Event::net_fail, arm(60)},
                                {Event::offline, kNothing},
                                {Event::online, kReloadCancellingTimer},
                                {Event::online, kNothing},
                                {Event::net_fail, arm(60)},
                                {Event::offline, kNothing},
                                {Event::online, kReloadCancellingTimer}}},
                      Scenario{
                          "network back cancels the armed timer",
                          true,
                          false,
                          {{Event::net_fail, arm(2)}, {Event::online, kReloadCancellingTimer}}},
                      Scenario{"a change while available asks whether the site is reachable",
                               true,
                               true,
                               {{Event::net_fail, arm(2)},
                                {Event::online, kCheck},
                                {Event::unreachable, kNothing},
                                {Event::online, kCheck},
                                {Event::reachable, kReloadCancellingTimer},
                                {Event::reachable, kNothing}}},
                      Scenario{"a page that loaded is left alone when the network comes and goes",
                               true,
                               true,
                               {{Event::loaded, kNothing},
                                {Event::offline, kNothing},
                                {Event::online, kNothing},
                                {Event::reachable, kNothing},
                                {Event::timer, kNothing},
                                {Event::shown, kNothing}}},
                      Scenario{"a failure that is the site's own is not retried",
                               true,
                               false,
                               {{Event::other_fail, kNothing}, {Event::online, kNothing}}},
                      Scenario{"a network failure after a good page is retried",
                               true,
                               true,
                               {{Event::loaded, kNothing}, {Event::net_fail, arm(2)}}},
                      Scenario{"a good load stops the timer and restarts the delays",
                               true,
                               true,
                               {{Event::net_fail, arm(2)},
                                {Event::timer, kReload},
                                {Event::net_fail, arm(4)},
                                {Event::loaded, kCancel},
                                {Event::net_fail, arm(2)}}},
                      Scenario{"the user's key reloads whatever the state",
                               true,
                               true,
                               {{Event::key, kUserReload},
                                {Event::loaded, kNothing},
                                {Event::net_fail, arm(2)},
                                {Event::key, kUserReloadCancellingTimer},
                                {Event::timer, kNothing}}}));

}  // namespace
}  // namespace nelv::integration
