#include "integration/shell_commands.hpp"

#include "core/window_labels.hpp"
#include "integration/bridge.hpp"

namespace nelv::integration {
namespace {

void toggle_main(const platform::WindowHandle& main) {
  // A failed query counts as hidden: showing a window that was visible does
  // no harm, hiding one the user wanted would. A main minimised for a close
  // (no tray to hide it in) is closed too: the command brings it back.
  const auto visible = main.is_visible();
  const auto closed = main.is_minimized_for_close();
  if (visible.value_or(false) && !closed.value_or(true)) {
    main.hide();
    return;
  }
  main.present();
}

}  // namespace

bool ShellCommands::ask_page(const std::optional<PageCall>& call) const {
  if (!call || !site_page_present_ || !main_.exists()) return false;
  call_bridge(main_, call->bridge_method, page_request_json(*call));
  return true;
}

void ShellCommands::player_shows(const MediaDeclaration& page, bool site_page_present) {
  page_ = page;
  site_page_present_ = site_page_present;
  if (!asked_volume_) return;
  if (page.volume == asked_volume_ || g_get_monotonic_time() > asked_volume_until_us_)
    asked_volume_.reset();
  else
    page_.volume = asked_volume_;
}

bool ShellCommands::request(PageRequest request, double value, std::optional<double> position) {
  constexpr std::int64_t kVolumeAnswerWaitUs = 1'000'000;
  const auto call = page_call(request, value, page_, position);
  if (!ask_page(call)) return false;
  if (call->volume) {
    page_.volume = asked_volume_ = call->volume;
    asked_volume_until_us_ = g_get_monotonic_time() + kVolumeAnswerWaitUs;
  }
  return true;
}

void ShellCommands::perform(platform::App& app, ShellCommand command) const {
  if (!main_.exists()) return;
  if (const auto request = info(command).page_request) {
    ask_page(page_call(*request, 0, page_));
    return;
  }
  switch (command) {
    case ShellCommand::show_main:
      main_.present();
      break;
    case ShellCommand::toggle_main:
      toggle_main(main_);
      break;
    case ShellCommand::toggle_mini_player:
    case ShellCommand::show_mini_player: {
      const auto mini_player = app.window(core::kMiniPlayerLabel);
      if (!mini_player) break;
      // A failed query counts as hidden.
      const bool hide =
          command == ShellCommand::toggle_mini_player && mini_player->is_visible().value_or(false);
      // Shown without the focus: the mini-player floats above whatever the
      // user is doing.
      if (hide) {
        mini_player->hide();
      } else {
        mini_player->show();
      }
      if (mini_player_item_) mini_player_item_->set_checked(!hide);
      break;
    }
    case ShellCommand::quit:
      app.exit(0);
      break;
    case ShellCommand::play_pause:
    case ShellCommand::next:
    case ShellCommand::previous:
      break;
  }
}

}  // namespace nelv::integration
