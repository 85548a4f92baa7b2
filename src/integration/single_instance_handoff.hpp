#pragma once
// The shell's side of the single-instance handoff: starting the shell again
// brings the running one's main window to the front.

#include <memory>

#include "platform/application.hpp"
#include "platform/service.hpp"

namespace nelv::integration {

// Shows `main` and gives it the focus; a minimised `main` stays minimised and
// the other windows are left alone. Does nothing before `main` exists.
void bring_main_to_front(platform::App& app);

// The single-instance service under the bus name and object path derived from
// the application identifier. A later start that names a command-line action
// has it carried out; any other brings `main` to the front. The later start's
// directory is not used.
std::unique_ptr<platform::Service> make_single_instance();

}  // namespace nelv::integration
