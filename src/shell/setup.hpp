#pragma once
// The setup step: the three windows, then the tray.

#include <expected>
#include <string>

#include "platform/application.hpp"
#include "shell/application_context.hpp"

namespace nelv::shell {

std::expected<void, std::string> setup_shell(platform::App& app, const ApplicationContext& context);

}  // namespace nelv::shell
