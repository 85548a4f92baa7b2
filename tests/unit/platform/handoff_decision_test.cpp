#include "platform/logic/handoff_decision.hpp"

#include <gtest/gtest.h>

namespace nelv::platform {
namespace {

TEST(HandoffDecision, OnlyAnAnswerHandsOverAndANameLeftFreeStartsTheShell) {
  using enum HandoffCall;
  using enum HandoffDecision;
  const struct {
    HandoffCall call;
    bool owned_after;
    HandoffDecision decision;
  } cases[] = {
      {answered, true, handed_off},
      // The instance quit while it was asked: its name went with it.
      {no_owner, false, start_normally},
      {lost, false, start_normally},
      {timed_out, false, start_normally},
      {refused, false, start_normally},
      // Still there, and the command was not taken.
      {timed_out, true, failed},
      {lost, true, failed},
      {refused, true, failed},
      // The bus itself said nobody owns the name a moment ago.
      {no_owner, true, start_normally},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_handoff(c.call, c.owned_after), c.decision)
        << static_cast<int>(c.call) << " owned " << c.owned_after;
}

TEST(HandoffDecision, TheFailureSaysWhatHappenedAndThatTheCommandIsLost) {
  EXPECT_EQ(handoff_failure_text(HandoffCall::timed_out, "Timeout was reached", 5000),
            "NelvMusic: the running instance did not answer within 5 s; this start's command was "
            "not carried out");
  EXPECT_EQ(handoff_failure_text(HandoffCall::refused, "Access denied", 5000),
            "NelvMusic: the running instance did not take the command: Access denied; this "
            "start's command was not carried out");
  EXPECT_EQ(handoff_failure_text(HandoffCall::lost, "Message recipient disconnected", 5000),
            "NelvMusic: the running instance left the session bus before it answered; this "
            "start's command was not carried out");
}

}  // namespace
}  // namespace nelv::platform
