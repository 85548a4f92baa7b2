#include "integration/logic/suspend_inhibit.hpp"

#include <gtest/gtest.h>

namespace nelv::integration {
namespace {

using enum InhibitService;

InhibitRequest asked(const InhibitStep& step) {
  EXPECT_TRUE(step.request.has_value());
  EXPECT_FALSE(step.release.has_value());
  return step.request.value_or(InhibitRequest{});
}

TEST(SuspendInhibit, OnlyPlayingHoldsSuspendBack) {
  EXPECT_TRUE(wants_suspend_inhibited(PlaybackState::playing));
  EXPECT_FALSE(wants_suspend_inhibited(PlaybackState::paused));
  EXPECT_FALSE(wants_suspend_inhibited(PlaybackState::none));
}

TEST(SuspendInhibit, OneInhibitorWhilePlayingAskedOnceAndGivenBackOnPause) {
  InhibitPlan plan;
  EXPECT_EQ(plan.set_present(gnome_session, true), InhibitStep{});
  const auto request = asked(plan.set_wanted(true));
  EXPECT_EQ(request.service, gnome_session);
  // Every declaration while playing says so again; none asks anew.
  EXPECT_EQ(plan.set_wanted(true), InhibitStep{});
  EXPECT_EQ(plan.granted(request), InhibitStep{});
  EXPECT_EQ(plan.set_wanted(true), InhibitStep{});
  EXPECT_EQ(plan.set_wanted(false), InhibitStep{.release = request});
  EXPECT_EQ(plan.set_wanted(false), InhibitStep{});
}

TEST(SuspendInhibit, ThePortalFirstAndARefusalPassesToTheNext) {
  InhibitPlan plan;
  for (const auto service : {power_management, gnome_session, portal})
    plan.set_present(service, true);
  const auto first = asked(plan.set_wanted(true));
  EXPECT_EQ(first.service, portal);
  // Granted, then taken back: a portal whose backend failed says so after
  // it answered.
  EXPECT_EQ(plan.granted(first), InhibitStep{});
  const auto second = asked(plan.refused(first));
  EXPECT_EQ(second.service, gnome_session);
  const auto third = asked(plan.refused(second));
  EXPECT_EQ(third.service, power_management);
  EXPECT_EQ(plan.refused(third), InhibitStep{});
  // Nothing left to ask until a service comes anew.
  plan.set_wanted(false);
  EXPECT_EQ(plan.set_wanted(true), InhibitStep{});
  plan.set_present(gnome_session, false);
  EXPECT_EQ(asked(plan.set_present(gnome_session, true)).service, gnome_session);
}

TEST(SuspendInhibit, AnInhibitorThatArrivesLateIsGivenBack) {
  InhibitPlan plan;
  plan.set_present(gnome_session, true);
  // Paused while the request was under way.
  const auto paused_early = asked(plan.set_wanted(true));
  EXPECT_EQ(plan.set_wanted(false), InhibitStep{});
  EXPECT_EQ(plan.granted(paused_early), InhibitStep{.release = paused_early});

  // Playing again before the first answer: the answer is still the one
  // request under way, so it is kept and nothing more is asked.
  const auto again = asked(plan.set_wanted(true));
  plan.set_wanted(false);
  EXPECT_EQ(plan.set_wanted(true), InhibitStep{});
  EXPECT_EQ(plan.granted(again), InhibitStep{});

  // The service left and came back while a request was under way: the old
  // answer is late, the new request the one that counts.
  EXPECT_EQ(plan.set_wanted(false), InhibitStep{.release = again});
  const auto before = asked(plan.set_wanted(true));
  plan.set_present(gnome_session, false);
  const auto after = asked(plan.set_present(gnome_session, true));
  EXPECT_NE(before, after);
  EXPECT_EQ(plan.granted(before), InhibitStep{.release = before});
  EXPECT_EQ(plan.refused(before), InhibitStep{});
  EXPECT_EQ(plan.granted(after), InhibitStep{});
  EXPECT_EQ(plan.set_wanted(false), InhibitStep{.release = after});
}

TEST(SuspendInhibit, AServiceThatLeavesTakesItsInhibitorAndTheNextIsAsked) {
  InhibitPlan plan;
  plan.set_present(gnome_session, true);
  plan.set_present(power_management, true);
  const auto held = asked(plan.set_wanted(true));
  plan.granted(held);
  // Its inhibitor went with it: nothing to give back, the next one asked.
  const auto next = asked(plan.set_present(gnome_session, false));
  EXPECT_EQ(next.service, power_management);
  plan.granted(next);
  // A better service coming back changes nothing while one is held.
  EXPECT_EQ(plan.set_present(gnome_session, true), InhibitStep{});
  EXPECT_EQ(plan.set_wanted(false), InhibitStep{.release = next});
  // With no service on the bus nothing is asked, until one comes.
  plan.set_present(gnome_session, false);
  plan.set_present(power_management, false);
  EXPECT_EQ(plan.set_wanted(true), InhibitStep{});
  EXPECT_EQ(asked(plan.set_present(portal, true)).service, portal);
}

TEST(SuspendInhibit, OnlyAServiceWithoutTheCallRefusesForGood) {
  for (const char* never :
       {"org.freedesktop.DBus.Error.UnknownMethod", "org.freedesktop.DBus.Error.UnknownInterface",
        "org.freedesktop.DBus.Error.UnknownObject", "org.freedesktop.DBus.Error.ServiceUnknown",
        "org.freedesktop.DBus.Error.NameHasNoOwner", "org.freedesktop.DBus.Error.InvalidArgs"})
    EXPECT_TRUE(is_definite_refusal(never)) << never;
  for (const char* passing :
       {"", "org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.Timeout",
        "org.freedesktop.DBus.Error.LimitsExceeded", "org.gnome.SessionManager.GeneralError",
        "org.freedesktop.DBus.Error.Failed"})
    EXPECT_FALSE(is_definite_refusal(passing)) << passing;
}

TEST(SuspendInhibit, AFailedServiceIsAskedAgainAfterABoundedBackOff) {
  InhibitPlan plan;
  plan.set_present(gnome_session, true);
  plan.set_present(power_management, true);
  const auto first = asked(plan.set_wanted(true));
  // The next service holds it meanwhile; the failed one waits its back-off.
  const auto failed = plan.failed(first);
  EXPECT_EQ(failed.retry, (InhibitStep::Retry{gnome_session, kFirstRetryDelay}));
  ASSERT_TRUE(failed.request.has_value());
  EXPECT_EQ(failed.request->service, power_management);
  EXPECT_EQ(plan.failed(*failed.request).retry->after, kFirstRetryDelay);
  // Not asked again before its back-off ends, not even by a new Playing.
  plan.set_wanted(false);
  EXPECT_EQ(plan.set_wanted(true), InhibitStep{});
  // Each failure in a row doubles it, up to the longest.
  std::chrono::seconds delay{};
  for (int round = 0; round < 12; ++round) {
    const auto again = asked(plan.retry_due(gnome_session));
    EXPECT_EQ(again.service, gnome_session);
    const auto next = plan.failed(again);
    EXPECT_GE(next.retry->after, delay);
    delay = next.retry->after;
    EXPECT_LE(delay, kLongestRetryDelay);
  }
  EXPECT_EQ(delay, kLongestRetryDelay);
  // A back-off that ends while nothing plays asks at the next Playing.
  plan.set_wanted(false);
  EXPECT_EQ(plan.retry_due(gnome_session), InhibitStep{});
  const auto granted = asked(plan.set_wanted(true));
  EXPECT_EQ(granted.service, gnome_session);
  EXPECT_EQ(plan.granted(granted), InhibitStep{});
  // A grant starts the count afresh.
  EXPECT_EQ(plan.set_wanted(false), InhibitStep{.release = granted});
  EXPECT_EQ(plan.failed(asked(plan.set_wanted(true))).retry->after, kFirstRetryDelay);
}

TEST(SuspendInhibit, ALateFailureChangesNothing) {
  InhibitPlan plan;
  plan.set_present(gnome_session, true);
  const auto before = asked(plan.set_wanted(true));
  plan.set_present(gnome_session, false);
  const auto after = asked(plan.set_present(gnome_session, true));
  EXPECT_EQ(plan.failed(before), InhibitStep{});
  EXPECT_EQ(plan.granted(after), InhibitStep{});
}

}  // namespace
}  // namespace nelv::integration
