#pragma once
// The framework's core commands that a page may be granted. Commands that ask
// about the application or its windows are answered; the others fail with an
// error naming the command.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nelv::platform {

class App;
class Window;

inline constexpr std::string_view kFrameworkVersion = "1.0.0";

struct CommandCall {
  App& app;
  Window& caller;
  std::string_view key;  // "plugin:<group>|<command>"
  const nlohmann::json& args;
};

// GUI thread. Runs a command that already passed the permission check.
std::expected<nlohmann::json, std::string> run_core_command(const CommandCall& call);

// The groups, by command name.
std::expected<nlohmann::json, std::string> run_app_command(std::string_view name,
                                                           const CommandCall& call);
std::expected<nlohmann::json, std::string> run_window_command(std::string_view name,
                                                              const CommandCall& call);

std::string not_implemented(std::string_view key);

}  // namespace nelv::platform
