#pragma once
// The setup step: the three windows, then the tray.

#include <expected>
#include <string>

#include "platform/application.hpp"
#include "shell/application_context.hpp"
#include "shell/services.hpp"

namespace nelv::shell {

// The windows' handlers are handed the services they work with.
std::expected<void, std::string> setup_shell(platform::App& app, const ApplicationContext& context,
                                             Services& services);

}  // namespace nelv::shell
