#include "shell/services.hpp"

#include "core/config.hpp"
#include "integration/media_shortcuts.hpp"
#include "integration/single_instance_handoff.hpp"

namespace nelv::shell {

Services::Services(const ApplicationContext& context)
    : single_instance(integration::make_single_instance(commands)),
      window_state(integration::make_window_state()),
      global_shortcuts(integration::make_global_shortcuts(commands)),
      media_player(core::shell_url(), commands),
      updater(context.config.updater, context.package.version) {}

void Services::register_with(platform::AppBuilder& builder) {
  builder.add_service(single_instance)
      .add_service(window_state)
      .add_service(global_shortcuts)
      .add_service(launch_at_login)
      .add_service(media_player)
      .add_service(updater);
}

}  // namespace nelv::shell
