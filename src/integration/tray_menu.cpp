/*
 * Builds the tray icon's menu and routes what the user does with it. A chosen item arrives as a
 * string id, looked up first among the shell commands and then among the two ids handled here;
 * pointer events on the icon take a path of their own to the same `commands`. Check marks are
 * changed later through handles copied out before the menu takes the items. The callbacks hold
 * `app`, `commands` and `launch` by reference, so all three must outlive the tray.
 */
#include "integration/tray_menu.hpp"

namespace nelv::integration {
namespace {

using platform::CheckItemHandle;
using platform::MenuItem;

// The direction comes from `launch`, not from the mark on the item: if `launch` reports enabled,
// disable() is called and the mark is set to false, whatever it showed before.
void toggle_autostart(const AutoLaunch& launch, const CheckItemHandle& item) {
  const bool enabled = launch.is_enabled();
  const auto changed = enabled ? launch.disable() : launch.enable();
  // A failed change leaves the item as it was; nothing is shown.
  if (changed) item.set_checked(!enabled);
}

// A left click released on the icon shows and focuses `main`; the wheel
// turns the page's volume up and down; every other pointer event is left
// alone.
void on_tray_event(platform::App& app, ShellCommands& commands, const platform::TrayEvent& event) {
  using platform::TrayEvent;
  if (event.kind == TrayEvent::Kind::click && event.button == TrayEvent::Button::left &&
      event.button_state == TrayEvent::ButtonState::released)
    commands.perform(app, ShellCommand::show_main);
  if (event.kind == TrayEvent::Kind::scroll)
    commands.request(PageRequest::change_volume,
                     volume_change_for_scroll(event.scroll_up, event.scroll_distance));
}

struct TrayMenuHandler {
  platform::App& app;
  const ShellCommands& commands;
  CheckItemHandle autostart;
  const AutoLaunch& launch;
  std::function<void()> check_updates;

  void operator()(const std::string& id) const {
    // An id that names a shell command never reaches the branches below, and an id that matches
    // nothing is ignored.
    if (const auto command = command_for_tray_id(id)) {
      commands.perform(app, *command);
    } else if (id == "autostart") {
      toggle_autostart(launch, autostart);
    } else if (id == "check_updates") {
      // The hook may be left empty, and calling an empty std::function throws.
      if (check_updates) check_updates();
    }
  }
};

std::expected<MenuItem, std::string> command_item(ShellCommand command) {
  const ShellCommandInfo& item = info(command);
  return MenuItem::normal(std::string(item.tray_id), std::string(item.label));
}

}  // namespace

std::expected<void, std::string> build_tray(platform::App& app, ShellCommands& commands,
                                            const AutoLaunch& launch, TrayMenuHooks hooks) {
  // Items are created in this order, separators last, then assembled in menu
  // order.
  auto show = command_item(ShellCommand::show_main);
  // Each failed item ends the build before add_tray() is reached, so an icon never appears with
  // part of its menu.
  if (!show) return std::unexpected(show.error());
  auto play_pause = command_item(ShellCommand::play_pause);
  if (!play_pause) return std::unexpected(play_pause.error());
  auto next = command_item(ShellCommand::next);
  if (!next) return std::unexpected(next.error());
  auto prev = command_item(ShellCommand::previous);
  if (!prev) return std::unexpected(prev.error());
  auto autostart =
      MenuItem::check("autostart", "Запускать при входе в систему", launch.is_enabled());
  if (!autostart) return std::unexpected(autostart.error());
  const ShellCommandInfo& mini_player_command = info(ShellCommand::toggle_mini_player);
  auto mini_player = MenuItem::check(std::string(mini_player_command.tray_id),
                                     std::string(mini_player_command.label), false);
  if (!mini_player) return std::unexpected(mini_player.error());
  // The handle has to be taken before the item is moved into the menu. Dereferencing it untested
  // relies on the item having been made by MenuItem::check.
  commands.set_mini_player_item(*mini_player->check_handle());
  if (hooks.mini_player_item_created) hooks.mini_player_item_created(*mini_player->check_handle());
  auto check_updates = MenuItem::normal("check_updates", "Проверить обновления");
  if (!check_updates) return std::unexpected(check_updates.error());
  auto quit = command_item(ShellCommand::quit);
  if (!quit) return std::unexpected(quit.error());

  // Made ahead of the moves below for the same reason: it copies the handle out of `autostart`.
  TrayMenuHandler handler{app, commands, *autostart->check_handle(), launch,
                          std::move(hooks.check_updates)};

  platform::Menu menu;
  menu.append(std::move(*show));
  menu.append(std::move(*mini_player));
  menu.append(MenuItem::separator());
  menu.append(std::move(*play_pause));
  menu.append(std::move(*next));
  menu.append(std::move(*prev));
  menu.append(MenuItem::separator());
  menu.append(std::move(*autostart));
  menu.append(std::move(*check_updates));
  menu.append(MenuItem::separator());
  menu.append(std::move(*quit));

  // A middle click plays and pauses, as on the desktop's other players'
  // icons.
  return app.add_tray(
      std::move(menu), std::move(handler),
      [&app, &commands](const platform::TrayEvent& event) { on_tray_event(app, commands, event); },
      std::string(info(ShellCommand::play_pause).tray_id));
}

}  // namespace nelv::integration
