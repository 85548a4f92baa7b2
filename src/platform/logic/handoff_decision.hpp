#pragma once
// What a later start does once its call to the running instance has ended:
// only an answer hands the start over. A failure is looked at once more on
// the bus, so that an instance that quit under the call leaves the start to
// run as the new one, and one that is still there but silent or refusing is
// said to be so, never counted as done.

#include <string>
#include <string_view>

namespace nelv::platform {

enum class HandoffCall {
  answered,   // the running instance replied
  no_owner,   // the bus knows nobody under the name
  timed_out,  // no answer within the bound
  lost,       // the owner left the bus before it answered
  refused,    // an error came back: from the instance, or from the bus
};

enum class HandoffDecision {
  handed_off,      // done: the process ends with status 0
  start_normally,  // nobody runs: this start becomes the instance
  failed,          // somebody holds the name and did not take the command
};

// `name_owned_after`: whether the name had an owner when asked after a call
// that failed (not asked, and so not counted, after an answer).
HandoffDecision decide_handoff(HandoffCall call, bool name_owned_after);

// The line said to the user for a `failed` handoff; `detail` is the
// bus's text of the error, `timeout_ms` the bound of the wait.
std::string handoff_failure_text(HandoffCall call, std::string_view detail, int timeout_ms);

}  // namespace nelv::platform
