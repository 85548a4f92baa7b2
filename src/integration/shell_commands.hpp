#pragma once
// Carries out the shell's commands: the one place the tray, the global
// shortcuts, the media player, the command line and a later start all
// dispatch through.

#include <cstdint>
#include <optional>
#include <utility>

#include "integration/logic/media_declaration.hpp"
#include "integration/logic/page_call.hpp"
#include "integration/logic/shell_command.hpp"
#include "platform/application.hpp"
#include "platform/menu.hpp"
#include "platform/window_handle.hpp"

namespace nelv::integration {

class ShellCommands {
 public:
  // The tray's "Мини-плеер" item, kept in step when a command shows or hides
  // the mini-player.
  void set_mini_player_item(const platform::CheckItemHandle& item) { mini_player_item_ = item; }
  // `main`, once it exists: the window the commands act on, whose page they
  // ask. Until then, and once it has gone, they do nothing.
  void set_main_window(platform::WindowHandle main) { main_ = std::move(main); }

  // What the site's page last declared (empty when it went away): which of
  // its own handlers a command may call where its bridge lacks the method,
  // and the volume a change starts from; and whether `main` holds a page of
  // the site at all. Nothing is asked of a page that is not the site's (a
  // failure page, another origin's document): it has no bridge of ours.
  void player_shows(const MediaDeclaration& page, bool site_page_present);

  // GUI thread. Does nothing without `main`. Play/pause, next and
  // previous call the page's bridge, or where it lacks the method the
  // page's media session handler (see request()); show-main shows and focuses `main`
  // (see Window::present());
  // toggle-main hides a visible `main` and shows and focuses a hidden one;
  // the mini-player is shown without the focus; quit is an orderly exit.
  // Every failure of a window operation is dropped.
  void perform(platform::App& app, ShellCommand command) const;
  // GUI thread. Carries out `request` with `value` (see PageRequest) on the
  // page in `main`, which is `position` seconds into its track when known:
  // through the bridge where it has the method, else the page's handler or
  // its media elements. Returns whether anything was asked of the page
  // (never when `main` holds no page of the site).
  bool request(PageRequest request, double value = 0,
               std::optional<double> position = std::nullopt);

 private:
  bool ask_page(const std::optional<PageCall>& call) const;

  platform::WindowHandle main_;
  std::optional<platform::CheckItemHandle> mini_player_item_;
  MediaDeclaration page_;
  bool site_page_present_ = false;
  // The volume last asked of the page, until the page says it has it or a
  // second has passed: declarations already on their way still carry the
  // old one, and a quick second notch of the wheel starts from the asked.
  std::optional<double> asked_volume_;
  std::int64_t asked_volume_until_us_ = 0;
};

}  // namespace nelv::integration
