/*
 * Replays WebKit load events through a FailurePageTracker and checks which of them it attributes
 * to WebKit's own error page. The tracker keeps state between calls, so order matters: load_failed
 * comes between the started and finished events of the load that failed. The load after that
 * counts as the failure page, once, unless the error was a cancellation.
 */
#include "platform/failure_page.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nelv::platform {
namespace {

constexpr auto kStarted = WEBKIT_LOAD_STARTED;
constexpr auto kCommitted = WEBKIT_LOAD_COMMITTED;
constexpr auto kFinished = WEBKIT_LOAD_FINISHED;

// Asks about each event exactly once and in order, since asking also advances the tracker. A load
// may be split over several calls, which lets a test report a failure in the middle of it.
std::vector<bool> feed(FailurePageTracker& tracker, const std::vector<WebKitLoadEvent>& events) {
  std::vector<bool> seen;
  for (auto event : events) seen.push_back(tracker.is_failure_page(event));
  return seen;
}

TEST(FailurePageTracker, TheLoadAfterAFailureIsWebKitsPageAndTheOneAfterThatIsNot) {
  FailurePageTracker tracker;
  EXPECT_EQ(feed(tracker, {kStarted, kCommitted, kFinished}), (std::vector{false, false, false}));

  EXPECT_EQ(feed(tracker, {kStarted}), std::vector{false});
  GError* refused = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "refused");
  tracker.load_failed(refused);
  // The error remains the test's own and is freed right after the call, so the tracker must not
  // need it later.
  g_error_free(refused);
  EXPECT_EQ(feed(tracker, {kFinished}), std::vector{false}) << "the failed load itself";
  EXPECT_EQ(feed(tracker, {kStarted, kCommitted, kFinished}), (std::vector{true, true, true}));
  EXPECT_EQ(feed(tracker, {kStarted, kCommitted, kFinished}), (std::vector{false, false, false}));
}

TEST(FailurePageTracker, ACancelledLoadShowsNoFailurePage) {
  FailurePageTracker tracker;
  feed(tracker, {kStarted});
  GError* cancelled =
      g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "cancelled");
  tracker.load_failed(cancelled);
  g_error_free(cancelled);
  // The second load is an ordinary one: treating the cancellation as a failure would turn its
  // three answers to true.
  EXPECT_EQ(feed(tracker, {kFinished, kStarted, kCommitted, kFinished}),
            (std::vector{false, false, false, false}));
}

}  // namespace
}  // namespace nelv::platform
