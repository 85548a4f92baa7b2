#include "platform/web_context_memory.hpp"

#include <cstdlib>
#include <optional>

#include "platform/diagnostics.hpp"
#include "platform/logic/bounded_file.hpp"
#include "platform/logic/engine_collection_help.hpp"
#include "platform/logic/memory_pressure_calibration.hpp"

namespace nelv::platform {

// With the opportunistic collection turned off (web_page.cpp) the collector
// runs on its timers on WebKitGTK 2.50, but on a page that draws every frame
// it still falls behind while the site plays. Memory-pressure settings near
// the page's own footprint make the engine release at every poll, the
// collection among it (in a plain window, an independent page drawing its
// progress every frame grew +2…+3 MiB/h with them against +12…+18 without;
// the shell's own figures are in bench/README.md). The engine takes them
// only from the web context's construct-only property (its website data
// manager's setter reaches the network process alone), and a web process
// checks its footprint only while the engine's pressure monitor is not
// switched off (application.cpp). The cause is the missing GLib run-loop
// observer (WebKit bug 300022, pull request 51678), in 2.52: engines from
// 2.52 on get the engine's defaults, and this goes once the oldest engine
// the shell supports is 2.52, measured with bench/memory_soak.py compare.
namespace memory_pressure_workaround {

// Set to "off" (or "0") for runs that measure the shell without it.
constexpr const char* kSwitch = "NELV_MEMORY_PRESSURE";
// A footprint record is a number and a newline.
constexpr std::size_t kRecordMaxBytes = 64;

bool applies(const std::filesystem::path& record) {
  return !record.empty() && switched_on(std::getenv(kSwitch)) &&
         engine_lacks_run_loop_observer(webkit_get_major_version(), webkit_get_minor_version());
}

MemoryPressureValues values_for_this_run(const std::filesystem::path& record) {
  std::optional<std::uint64_t> footprint;
  if (const auto text = read_bounded_file(record, kRecordMaxBytes)) {
    footprint = parse_footprint_record(*text);
    if (!footprint) report_to_user(record.native() + ": not a footprint record; using the default");
  } else if (!text.error().missing) {
    report_to_user(text.error().message + "; using the default footprint");
  }
  return calibrated_memory_pressure(footprint);
}

GObjectPtr<WebKitWebContext> make(const MemoryPressureValues& values) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, values.limit_mb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, values.conservative);
  webkit_memory_pressure_settings_set_strict_threshold(settings, values.strict);
  webkit_memory_pressure_settings_set_kill_threshold(settings, values.kill);
  webkit_memory_pressure_settings_set_poll_interval(settings, values.poll_seconds);
  auto context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr)));
  webkit_memory_pressure_settings_free(settings);
  return context;
}

}  // namespace memory_pressure_workaround

bool memory_pressure_settings_apply(const std::filesystem::path& footprint_record) {
  return memory_pressure_workaround::applies(footprint_record);
}

GObjectPtr<WebKitWebContext> make_web_context(const std::filesystem::path& footprint_record) {
  if (memory_pressure_workaround::applies(footprint_record))
    return memory_pressure_workaround::make(
        memory_pressure_workaround::values_for_this_run(footprint_record));
  return GObjectPtr<WebKitWebContext>::ref(webkit_web_context_get_default());
}

}  // namespace nelv::platform
