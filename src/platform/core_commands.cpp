/*
 * Routes a command key to the handler of its group; a malformed key and an unknown group end in
 * the same error.
 */
#include "platform/core_commands.hpp"

namespace nelv::platform {

std::string not_implemented(std::string_view key) {
  return "Command " + std::string(key) + " is not implemented";
}

std::expected<nlohmann::json, std::string> run_core_command(const CommandCall& call) {
  constexpr std::string_view kPrefix = "plugin:";
  const auto bar = call.key.find('|');
  if (!call.key.starts_with(kPrefix) || bar == std::string_view::npos)
    return std::unexpected(not_implemented(call.key));
  // The prefix has no bar, so `bar` is at least 7: "plugin:app|name" has it at 10, giving "app".
  const auto group = call.key.substr(kPrefix.size(), bar - kPrefix.size());
  const auto name = call.key.substr(bar + 1);
  if (group == "app") return run_app_command(name, call);
  if (group == "window") return run_window_command(name, call);
  return std::unexpected(not_implemented(call.key));
}

}  // namespace nelv::platform
