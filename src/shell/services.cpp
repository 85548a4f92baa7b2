/*
 * Builds the shell's services around one shared command object and one cover cache, and connects
 * the player to the services that follow it. When the media player reports what it shows, the
 * constructor's listener passes that on to the commands, the suspend inhibitor and the track
 * notifier. The main window's handle reaches its users later, through a separate call, because the
 * services are built before any window exists.
 */
#include "shell/services.hpp"

#include "core/config.hpp"
#include "integration/media_shortcuts.hpp"
#include "integration/single_instance_handoff.hpp"

namespace nelv::shell {

Services::Services(const ApplicationContext& context)
    : single_instance(integration::make_single_instance(commands)),
      window_state(integration::make_window_state()),
      global_shortcuts(integration::make_global_shortcuts(commands)),
      covers(core::shell_url()),
      track_notifier(core::shell_url(), covers),
      media_player(core::shell_url(), commands, covers),
      updater(context.config.updater, context.package.version) {
  // What the shell asks of the desktop while the site plays follows the
  // state the media player shows.
  media_player.add_shown_listener(
      [this](const integration::MediaDeclaration& declared, bool site_page_present) {
        // The listener holds `this`, which stays valid because Services can be neither copied nor
        // moved.
        commands.player_shows(declared, site_page_present);
        suspend_inhibitor.player_shows(declared, site_page_present);
        track_notifier.player_shows(declared);
      });
}

void Services::set_main_window(const platform::WindowHandle& main) {
  commands.set_main_window(main);
  suspend_inhibitor.set_main_window(main);
  track_notifier.set_main_window(main);
}

void Services::register_with(platform::AppBuilder& builder) {
  // The chain's order is the start order and differs from construction order: media_player starts
  // before suspend_inhibitor and track_notifier, though it is built after both.
  builder.add_service(single_instance)
      .add_service(color_scheme)
      .add_service(window_state)
      .add_service(global_shortcuts)
      .add_service(launch_at_login)
      .add_service(covers)
      .add_service(media_player)
      .add_service(suspend_inhibitor)
      .add_service(track_notifier)
      .add_service(updater);
}

}  // namespace nelv::shell
