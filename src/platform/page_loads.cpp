/*
 * Turns WebKit's load signals into one outcome per load. A failure is only noted when it is
 * signalled; the finish event that follows hands it to the handler, and a finish with no noted
 * failure counts as a success. Both signal closures share one LoadWatch, which carries the note
 * from the one to the other.
 */
#include "platform/page_loads.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "platform/failure_page.hpp"
#include "platform/signal_data.hpp"

namespace nelv::platform {
namespace {

struct LoadWatch {
  std::function<void(const LoadOutcome&)> handler;
  std::optional<LoadOutcome> failure;
  FailurePageTracker failure_page;
};

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const gchar* uri, GError* error,
                        gpointer data) {
  auto& watch = signal_data<LoadWatch>(data);
  watch.failure = LoadOutcome{true, uri ? uri : "", g_quark_to_string(error->domain), error->code};
  watch.failure_page.load_failed(error);
  return FALSE;  // WebKit's own failure page stays
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  auto& watch = signal_data<LoadWatch>(data);
  // The tracker is asked first so that it sees every event, not only the finish.
  if (watch.failure_page.is_failure_page(event) || event != WEBKIT_LOAD_FINISHED) return;
  // Taking the failure out also clears it for the next load.
  if (auto failure = std::exchange(watch.failure, std::nullopt)) {
    watch.handler(*failure);
  } else {
    const char* uri = webkit_web_view_get_uri(web_view);
    watch.handler(LoadOutcome{false, uri ? uri : "", {}, 0});
  }
}

}  // namespace

void watch_load_outcomes(Window& window, std::function<void(const LoadOutcome&)> handler) {
  if (!window.web_view()) return;
  auto watch = std::make_shared<LoadWatch>();
  watch->handler = std::move(handler);
  connect_with_data(window.web_view(), "load-failed", G_CALLBACK(on_load_failed), watch);
  connect_with_data(window.web_view(), "load-changed", G_CALLBACK(on_load_changed), watch);
}

}  // namespace nelv::platform
