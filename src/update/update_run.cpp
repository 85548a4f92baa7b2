#include "update/update_run.hpp"

#include <memory>

#include "platform/logic/worker_pool.hpp"
#include "platform/message_dialog.hpp"
#include "update/installation.hpp"
#include "update/logic/verification/package_download.hpp"
#include "update/update_dialogs.hpp"
#include "update/update_service.hpp"

namespace nelv::update {
namespace {

// Shown by the GUI thread while this worker waits for the answer. A dialog
// that could not be shown counts as declined.
bool show(const platform::MessageDialog& dialog) { return platform::ask(dialog).value_or(false); }

// Whether the run's outcome goes to the user: a silent run's does once the
// user has asked for a check while it was under way.
bool user_waits(const UpdateService::RunState& state) { return state.user_waiting.load(); }

// Returns true when the program is restarting into the update it installed.
bool run_update(const UpdateContext& context, const UpdateService::RunState& state) {
  auto checker = UpdateCheck::create(context);
  if (!checker) {
    if (user_waits(state)) show(check_failed_dialog(checker.error()));
    return false;
  }
  auto offer = checker->check();
  if (!offer) {
    if (user_waits(state)) show(check_failed_dialog(offer.error()));
    return false;
  }
  if (!*offer) {
    if (user_waits(state)) show(up_to_date_dialog());
    return false;
  }
  // Offered whatever started the run: a silent run stays silent only while
  // there is nothing to install.
  if (!show(update_offer_dialog((*offer)->version))) return false;

  auto package = download_and_verify(**offer, {}, {});
  if (!package) {
    show(install_failed_dialog(package.error()));
    return false;
  }
  if (auto installed = install_update(**offer, *package); !installed) {
    show(install_failed_dialog(installed.error()));
    return false;
  }
  return true;
}

}  // namespace

void start_update_run(platform::App& app, const UpdateService& updater, bool user_initiated) {
  // One run at a time: a check while one is under way (a reload while its
  // offer is still open, the tray's item) would put a second dialog up. The
  // user's check joins the run instead, whose outcome the user then sees.
  auto state = updater.run_state();
  if (user_initiated) state->user_waiting = true;
  if (state->under_way.exchange(true)) return;
  state->user_waiting = user_initiated;
  platform::spawn_detached([&app, context = updater.context(), state] {
    if (!run_update(context, *state)) {
      state->user_waiting = false;
      state->under_way = false;
      return;
    }
    // Still under way: the program restarts into the update just installed,
    // and no run may start over it meanwhile.
    app.restart([state](const std::string& reason) {
      // The dialog waits on a worker, never on the GUI thread that tells us.
      platform::spawn_detached([state, reason] {
        show(restart_failed_dialog(reason));
        state->user_waiting = false;
        state->under_way = false;
      });
    });
  });
}

}  // namespace nelv::update
