#include "update/check_for_updates.hpp"

#include <memory>

#include "platform/logic/worker_pool.hpp"
#include "platform/message_dialog.hpp"
#include "update/installation.hpp"
#include "update/logic/package_download.hpp"
#include "update/update_dialogs.hpp"
#include "update/updater.hpp"

namespace nelv::update {
namespace {

// Shown by the GUI thread while this worker waits for the answer. A dialog
// that could not be shown counts as declined.
bool show(const platform::MessageDialog& dialog) { return platform::ask(dialog).value_or(false); }

void report_check_failure(const UpdateError& error, bool user_initiated) {
  if (user_initiated) show(check_failed_dialog(error));
}

// Returns true when the program is restarting into the update it installed.
bool run_update(const UpdaterEnvironment& environment, bool user_initiated) {
  auto checker = UpdateChecker::create(environment);
  if (!checker) {
    report_check_failure(checker.error(), user_initiated);
    return false;
  }
  auto offer = checker->check();
  if (!offer) {
    report_check_failure(offer.error(), user_initiated);
    return false;
  }
  if (!*offer) {
    if (user_initiated) show(up_to_date_dialog());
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

void check_for_updates(platform::App& app, bool user_initiated) {
  const auto* updater = app.service<Updater>();
  if (!updater) return;
  // One run at a time: a check while one is under way (a reload while its
  // offer is still open, the tray's item) would put a second dialog up.
  auto under_way = updater->run_under_way();
  if (under_way->exchange(true)) return;
  platform::spawn_detached([&app, environment = updater->environment(), under_way, user_initiated] {
    if (!run_update(environment, user_initiated)) {
      under_way->store(false);
      return;
    }
    // The mark stays: the program restarts into the update just installed,
    // and no run may start over it meanwhile.
    app.restart();
  });
}

}  // namespace nelv::update
