/*
 * Derives the bus name and object path from the application identifier and returns the platform
 * client's handoff result unchanged.
 */
#include "integration/running_shell_handoff.hpp"

#include "core/config.hpp"
#include "integration/logic/single_instance_names.hpp"

namespace nelv::integration {

platform::HandoffResult hand_off_to_running_shell() {
  const auto names = single_instance_names(core::kApplicationIdentifier);
  return platform::hand_off_to_running_instance(names.bus_name, names.object_path);
}

}  // namespace nelv::integration
