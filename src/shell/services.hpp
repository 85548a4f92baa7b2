#pragma once
// The shell's services and the commands they carry out, owned here and
// handed by reference to whoever needs them. They start in the order they
// are registered: the single-instance check first, so a second start hands
// off before anything else happens.

#include "integration/cover_cache.hpp"
#include "integration/launch_at_login_service.hpp"
#include "integration/mpris_player.hpp"
#include "integration/shell_commands.hpp"
#include "integration/suspend_inhibitor.hpp"
#include "integration/track_notifier.hpp"
#include "integration/window_state_service.hpp"
#include "platform/application.hpp"
#include "platform/desktop_color_scheme.hpp"
#include "platform/global_hotkeys.hpp"
#include "platform/single_instance.hpp"
#include "shell/application_context.hpp"
#include "update/update_service.hpp"

namespace nelv::shell {

struct Services {
  explicit Services(const ApplicationContext& context);
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // Registers the services with `builder`, in the order they start. They
  // outlive the application the builder runs.
  void register_with(platform::AppBuilder& builder);
  // Hands `main` to the services that act on it or name it to the desktop,
  // once it exists; they do without it before and after.
  void set_main_window(const platform::WindowHandle& main);

  integration::ShellCommands commands;
  platform::SingleInstance single_instance;
  platform::DesktopColorScheme color_scheme;
  integration::WindowStateService window_state;
  platform::GlobalHotkeys global_shortcuts;
  integration::LaunchAtLoginService launch_at_login;
  // Declared before the media player, which tells them what it shows, so
  // that they are built before it and destroyed after it; registration
  // starts the media player first all the same (see register_with).
  integration::SuspendInhibitor suspend_inhibitor;
  // The covers both the media player and the notifications show.
  integration::CoverCache covers;
  integration::TrackNotifier track_notifier;
  integration::MprisPlayer media_player;
  update::UpdateService updater;
};

}  // namespace nelv::shell
