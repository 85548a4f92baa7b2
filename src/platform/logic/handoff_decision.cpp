#include "platform/logic/handoff_decision.hpp"

namespace nelv::platform {

HandoffDecision decide_handoff(HandoffCall call, bool name_owned_after) {
  if (call == HandoffCall::answered) return HandoffDecision::handed_off;
  if (call == HandoffCall::no_owner || !name_owned_after) return HandoffDecision::start_normally;
  return HandoffDecision::failed;
}

std::string handoff_failure_text(HandoffCall call, std::string_view detail, int timeout_ms) {
  std::string text = "NelvMusic: the running instance ";
  switch (call) {
    case HandoffCall::timed_out:
      text += "did not answer within " + std::to_string(timeout_ms / 1000) + " s";
      break;
    case HandoffCall::lost:
      text += "left the session bus before it answered";
      break;
    case HandoffCall::answered:
    case HandoffCall::no_owner:
    case HandoffCall::refused:
      text += "did not take the command";
      if (!detail.empty()) text += ": " + std::string(detail);
      break;
  }
  return text + "; this start's command was not carried out";
}

}  // namespace nelv::platform
