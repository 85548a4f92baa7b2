#include "integration/tray_menu.hpp"

#include "core/window_labels.hpp"
#include "integration/bridge.hpp"
#include "integration/launch_at_login_service.hpp"
#include "integration/single_instance_handoff.hpp"

namespace nelv::integration {
namespace {

using platform::CheckItemHandle;
using platform::MenuItem;

void toggle_mini_player(platform::App& app, const CheckItemHandle& item) {
  const auto mini_player = app.window(core::kMiniPlayerLabel);
  if (!mini_player) return;
  // A failed query counts as hidden.
  if (mini_player->is_visible().value_or(false)) {
    mini_player->hide();
    item.set_checked(false);
  } else {
    // Shown without the focus: the mini-player floats above whatever the
    // user is doing.
    mini_player->show();
    item.set_checked(true);
  }
}

void toggle_autostart(const AutoLaunch* launch, const CheckItemHandle& item) {
  if (!launch) return;
  const bool enabled = launch->is_enabled();
  const auto changed = enabled ? launch->disable() : launch->enable();
  // A failed change leaves the item as it was; nothing is shown.
  if (changed) item.set_checked(!enabled);
}

// A left click released on the icon shows and focuses `main`; every other
// pointer event is left alone.
void on_tray_event(platform::App& app, const platform::TrayEvent& event) {
  using platform::TrayEvent;
  if (event.kind == TrayEvent::Kind::click && event.button == TrayEvent::Button::left &&
      event.state == TrayEvent::State::released)
    bring_main_to_front(app);
}

struct TrayMenuHandler {
  platform::App& app;
  CheckItemHandle mini_player;
  CheckItemHandle autostart;
  const AutoLaunch* launch;
  std::function<void()> check_updates;

  void operator()(const std::string& id) const {
    const auto main = app.window(core::kMainLabel);
    if (!main) return;
    if (id == "show") {
      bring_main_to_front(app);
    } else if (id == "mini_player") {
      toggle_mini_player(app, mini_player);
    } else if (id == "play_pause") {
      call_bridge(*main, "togglePlay");
    } else if (id == "next") {
      call_bridge(*main, "next");
    } else if (id == "prev") {
      call_bridge(*main, "prev");
    } else if (id == "autostart") {
      toggle_autostart(launch, autostart);
    } else if (id == "check_updates") {
      if (check_updates) check_updates();
    } else if (id == "quit") {
      app.exit(0);
    }
  }
};

}  // namespace

std::expected<void, std::string> build_tray(platform::App& app, TrayMenuHooks hooks) {
  const auto* service = app.service<LaunchAtLoginService>();
  const AutoLaunch* launch = service ? service->manager() : nullptr;

  // Items are created in this order, separators last, then assembled in menu
  // order.
  auto show = MenuItem::normal("show", "Показать NelvMusic");
  if (!show) return std::unexpected(show.error());
  auto play_pause = MenuItem::normal("play_pause", "Play/Pause");
  if (!play_pause) return std::unexpected(play_pause.error());
  auto next = MenuItem::normal("next", "Следующий трек");
  if (!next) return std::unexpected(next.error());
  auto prev = MenuItem::normal("prev", "Предыдущий трек");
  if (!prev) return std::unexpected(prev.error());
  auto autostart =
      MenuItem::check("autostart", "Запускать при входе в систему", launch && launch->is_enabled());
  if (!autostart) return std::unexpected(autostart.error());
  auto mini_player = MenuItem::check("mini_player", "Мини-плеер", false);
  if (!mini_player) return std::unexpected(mini_player.error());
  if (hooks.mini_player_item_created) hooks.mini_player_item_created(*mini_player->check_handle());
  auto check_updates = MenuItem::normal("check_updates", "Проверить обновления");
  if (!check_updates) return std::unexpected(check_updates.error());
  auto quit = MenuItem::normal("quit", "Выход");
  if (!quit) return std::unexpected(quit.error());

  TrayMenuHandler handler{app, *mini_player->check_handle(), *autostart->check_handle(), launch,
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

  return app.add_tray(std::move(menu), std::move(handler),
                      [&app](const platform::TrayEvent& event) { on_tray_event(app, event); });
}

}  // namespace nelv::integration
