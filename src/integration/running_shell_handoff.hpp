#pragma once
// A later start's half of the single-instance handoff, apart from the service
// the running shell offers: the launcher links it with GIO alone.

#include "platform/single_instance_client.hpp"

namespace nelv::integration {

// First thing in a start, before the shell is loaded: hands this start's
// arguments to the running shell, if there is one, under the names the
// single-instance service owns.
platform::HandoffResult hand_off_to_running_shell();

}  // namespace nelv::integration
