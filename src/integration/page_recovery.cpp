/*
 * Listens for the end of a page's web process and either reloads the page or, once the crash
 * budget refuses, tells the user and leaves it unloaded.
 */
#include "integration/page_recovery.hpp"

#include <glib.h>

#include <memory>

#include "integration/logic/crash_budget.hpp"
#include "platform/diagnostics.hpp"

namespace nelv::integration {

void recover_page_after_engine_death(platform::WebPage& page) {
  // Each call makes its own budget, which the listener keeps alive; copies of the listener share
  // the one count.
  page.add_web_process_listener([budget = std::make_shared<CrashBudget>()](
                                    platform::WebPage& died, platform::WebProcessEnd end) {
    const char* why =
        end == platform::WebProcessEnd::exceeded_memory ? "ran out of memory" : "crashed";
    if (budget->take(g_get_monotonic_time())) {
      died.reload(platform::LoadCause::automatic);
      return;
    }
    platform::report_to_user("NelvMusic: the page of the " + died.label() + " window " + why +
                             " again; it is not loaded again until the user reloads it");
  });
}

}  // namespace nelv::integration
