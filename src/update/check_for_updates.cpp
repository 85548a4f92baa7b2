#include "update/check_for_updates.hpp"

#include <memory>
#include <mutex>

#include "platform/message_dialog.hpp"
#include "platform/worker_pool.hpp"
#include "update/installation.hpp"
#include "update/package_download.hpp"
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

void run_update(platform::App& app, const UpdaterEnvironment& environment,
                const std::shared_ptr<std::mutex>& install_lock, bool user_initiated) {
  auto checker = UpdateChecker::create(environment);
  if (!checker) return report_check_failure(checker.error(), user_initiated);
  auto offer = checker->check();
  if (!offer) return report_check_failure(offer.error(), user_initiated);
  if (!*offer) {
    if (user_initiated) show(up_to_date_dialog());
    return;
  }
  // Offered whatever started the run: a silent run stays silent only while
  // there is nothing to install.
  if (!show(update_offer_dialog((*offer)->version))) return;

  auto package = download_and_verify(**offer, {}, {});
  if (!package) {
    show(install_failed_dialog(package.error()));
    return;
  }
  // Runs check and ask side by side, but only one installs at a time.
  std::unique_lock installing(*install_lock);
  if (auto installed = install_update(**offer, *package); !installed) {
    show(install_failed_dialog(installed.error()));
    return;
  }
  // The lock is never given back: the program restarts into the update just
  // installed, and no run still under way may install over it meanwhile.
  static_cast<void>(installing.release());
  app.restart();
}

}  // namespace

void check_for_updates(platform::App& app, bool user_initiated) {
  const auto* updater = app.service<Updater>();
  if (!updater) return;
  platform::spawn_detached(
      [&app, environment = updater->environment(), install_lock = updater->install_lock(),
       user_initiated] { run_update(app, environment, install_lock, user_initiated); });
}

}  // namespace nelv::update
