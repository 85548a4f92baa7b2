#pragma once
// The shell's side of the single-instance handoff: starting the shell again
// brings the running one's main window to the front.

#include <memory>

#include "platform/application.hpp"
#include "platform/service.hpp"

namespace nelv {

// Shows `main` and gives it the focus; a minimised `main` stays minimised and
// the other windows are left alone. Does nothing before `main` exists.
void bring_main_to_front(platform::App& app);

// The single-instance service under the bus name and object path derived from
// the application identifier, with bring_main_to_front as its handoff. The
// later start's arguments and directory are not used.
std::unique_ptr<platform::Service> make_single_instance();

}  // namespace nelv
