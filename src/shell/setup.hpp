#pragma once
// The setup step: the three windows, then the tray.

#include <expected>
#include <string>

#include "integration/shell_commands.hpp"
#include "platform/application.hpp"
#include "shell/application_context.hpp"

namespace nelv::shell {

std::expected<void, std::string> setup_shell(platform::App& app, const ApplicationContext& context,
                                             integration::ShellCommands& commands);

}  // namespace nelv::shell
