#include "shell/services.hpp"

#include "core/config.hpp"
#include "integration/launch_at_login_service.hpp"
#include "integration/media_shortcuts.hpp"
#include "integration/mpris_player.hpp"
#include "integration/single_instance_handoff.hpp"
#include "integration/window_state_service.hpp"
#include "update/updater.hpp"

namespace nelv::shell {

void register_services(platform::AppBuilder& builder,
                       const std::optional<ApplicationContext>& context,
                       const integration::ShellCommands& commands) {
  builder.add_service(integration::make_single_instance(commands));
  builder.add_service(integration::make_window_state());
  builder.add_service(integration::make_global_shortcuts(commands));
  builder.add_service(std::make_unique<integration::LaunchAtLoginService>());
  builder.add_service(std::make_unique<integration::MprisPlayer>(core::shell_url(), commands));
  builder.add_service(std::make_unique<update::Updater>([&context] {
    return update::UpdaterConfiguration{context->config.updater, context->package.version};
  }));
}

}  // namespace nelv::shell
