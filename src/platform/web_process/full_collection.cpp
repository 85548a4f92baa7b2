#include "full_collection.hpp"

#include <JavaScriptCore/JSBase.h>
#include <dlfcn.h>

#include <set>

#include "playing_message.hpp"

namespace nelv::platform::web_process {

// WebKitGTK before 2.52 gives WebCore's opportunistic task scheduler no GLib
// run-loop observer (WebKit bug 300022, pull request 51678). With the
// opportunistic collection turned off (web_page.cpp) the collector runs on
// its timers, but on a page whose script works every frame it falls behind:
// in a plain window on the stand-in site the web process still grew
// +56…+61 MiB/h while playing, and a full collection every 10 s brought that
// to +7, for about 34 ms of the main thread a minute (the shell's own figures
// are in bench/README.md); JSGarbageCollect only asks for one on 2.50 and
// changed nothing. The application sends the playing
// message only to engines before 2.52 (web_process_collection.cpp); remove
// this once the oldest engine the shell supports is 2.52, measured with
// bench/memory_soak.py compare.
namespace full_collection_workaround {

constexpr guint kIntervalSeconds = 10;
// Exported by JavaScriptCore without a public declaration; looked up, so
// that an engine without it loads this module and only goes without.
constexpr const char* kCollectSymbol = "JSSynchronousGarbageCollectForDebugging";
using CollectFunction = void (*)(JSContextRef);

struct Collector {
  WebKitWebExtension* extension = nullptr;
  CollectFunction collect = nullptr;
  // The process's pages, by id: the collection is of the process's one heap,
  // reached through any page's main frame.
  std::set<guint64> pages;
  guint timer = 0;
};

gboolean collect_now(gpointer data) {
  auto& collector = *static_cast<Collector*>(data);
  for (auto id = collector.pages.begin(); id != collector.pages.end();) {
    WebKitWebPage* page = webkit_web_extension_get_page(collector.extension, *id);
    if (!page) {
      id = collector.pages.erase(id);
      continue;
    }
    // The global context of the main world; the JSCContext that replaces the
    // deprecated call gives no way to the C API's context.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef context =
        webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context) {
      collector.collect(context);
      break;
    }
    ++id;
  }
  return G_SOURCE_CONTINUE;
}

void set_playing(Collector& collector, bool playing) {
  if (playing && !collector.timer) {
    collector.timer = g_timeout_add_seconds(kIntervalSeconds, collect_now, &collector);
  } else if (!playing && collector.timer) {
    g_source_remove(collector.timer);
    collector.timer = 0;
  }
}

gboolean on_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kPlayingMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN))
    set_playing(*static_cast<Collector*>(data), g_variant_get_boolean(parameters));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  static_cast<Collector*>(data)->pages.insert(webkit_web_page_get_id(page));
}

}  // namespace full_collection_workaround

void collect_while_playing(WebKitWebExtension* extension) {
  using namespace full_collection_workaround;
  auto collect = reinterpret_cast<CollectFunction>(dlsym(RTLD_DEFAULT, kCollectSymbol));
  if (!collect) return;
  // Lives as long as the process.
  auto* collector = new Collector{extension, collect, {}, 0};
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), collector);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), collector);
}

}  // namespace nelv::platform::web_process
