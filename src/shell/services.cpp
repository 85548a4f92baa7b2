#include "shell/services.hpp"

#include "core/config.hpp"
#include "integration/command_line_actions.hpp"
#include "integration/launch_at_login_service.hpp"
#include "integration/media_shortcuts.hpp"
#include "integration/mpris_player.hpp"
#include "integration/single_instance_handoff.hpp"
#include "integration/suspend_inhibitor.hpp"
#include "integration/track_notifier.hpp"
#include "integration/window_state_service.hpp"
#include "update/updater.hpp"

namespace nelv::shell {

void register_services(platform::AppBuilder& builder,
                       const std::optional<ApplicationContext>& context) {
  builder.add_service(integration::make_single_instance());
  builder.add_service(integration::make_window_state());
  builder.add_service(integration::make_global_shortcuts());
  builder.add_service(std::make_unique<integration::LaunchAtLoginService>());
  builder.add_service(std::make_unique<integration::CommandLineActions>());
  auto player = std::make_unique<integration::MprisPlayer>(core::shell_url());
  // What the shell asks of the desktop while the site plays follows the
  // state the media player shows.
  auto inhibitor = std::make_unique<integration::SuspendInhibitor>();
  auto notifier = std::make_unique<integration::TrackNotifier>(core::shell_url());
  player->add_listener([&inhibitor = *inhibitor, &notifier = *notifier](
                           const integration::MediaDeclaration& declared, bool page) {
    inhibitor.follow(declared, page);
    notifier.follow(declared);
  });
  builder.add_service(std::move(player));
  builder.add_service(std::move(inhibitor));
  builder.add_service(std::move(notifier));
  builder.add_service(std::make_unique<update::Updater>([&context] {
    return update::UpdaterConfiguration{context->config.updater, context->package.version};
  }));
}

}  // namespace nelv::shell
