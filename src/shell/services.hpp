#pragma once
// The desktop-integration services, registered in the order they must start:
// the single-instance check first, so a second start hands off before
// anything else happens.

#include <optional>

#include "integration/shell_commands.hpp"
#include "platform/application.hpp"
#include "shell/application_context.hpp"

namespace nelv::shell {

// `context` is filled in after registration, before the application runs;
// services read it when they start. `commands` outlives the application.
void register_services(platform::AppBuilder& builder,
                       const std::optional<ApplicationContext>& context,
                       const integration::ShellCommands& commands);

}  // namespace nelv::shell
