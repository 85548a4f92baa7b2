#pragma once
// The shell's side of the single-instance handoff: starting the shell again
// brings the running one's main window to the front.

#include "integration/shell_commands.hpp"
#include "platform/single_instance.hpp"

namespace nelv::integration {

// The single-instance service under the bus name and object path derived from
// the application identifier. A later start that names a command-line action
// has it carried out; any other brings `main` to the front (a minimised `main`
// stays minimised). The later start's directory is not used.
platform::SingleInstance make_single_instance(const ShellCommands& commands);

}  // namespace nelv::integration
