// The `app` group: what the application is.
#include "platform/application.hpp"
#include "platform/core_commands.hpp"

namespace nelv::platform {

std::expected<nlohmann::json, std::string> run_app_command(std::string_view name,
                                                           const CommandCall& call) {
  const Context& context = call.app.context();
  if (name == "name") return context.product_name;
  if (name == "version") return context.version;
  if (name == "identifier") return context.identifier;
  if (name == "bundle_type")
    return context.bundle_type ? nlohmann::json(*context.bundle_type) : nlohmann::json();
  if (name == "supports_multiple_windows") return true;
  if (name == "framework_version") return std::string(kFrameworkVersion);
  // The application sends no app-wide events, so there is nothing to listen to.
  return std::unexpected(not_implemented(call.key));
}

}  // namespace nelv::platform
