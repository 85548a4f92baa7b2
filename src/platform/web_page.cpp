#include "platform/web_page.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "platform/command_channel.hpp"

namespace nelv::platform {
namespace {

WebKitUserContentManager* content_manager_for(const WindowOptions& options) {
  auto* manager = webkit_user_content_manager_new();
  if (options.initialization_script) {
    auto* script = webkit_user_script_new(
        options.initialization_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  return manager;
}

// The script world of a page's data channel: page scripts never run in it.
constexpr const char* kDataChannelWorld = "nelv-data-channel";

void add_data_channel_script(WebKitUserContentManager* manager, const std::string& source) {
  auto* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kDataChannelWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// WebKitGTK 2.50 gives WebCore's opportunistic task scheduler no run-loop
// observer. While a visible page has an animation frame pending (a playing
// site's progress bar, all the time it plays) the scheduler holds the garbage
// collector's timers back and leaves the collection to that observer, which
// never runs: what each frame's script leaves behind is never collected, and
// the web process grows for as long as the site plays. Without the feature
// the timers run. WebKit gave the GLib port its run-loop observer in October
// 2025 (WebKit pull request 51678), after the 2.50 branch; remove this once
// the oldest engine the shell supports has it, measured with
// bench/memory_soak.py.
namespace opportunistic_collection_workaround {

constexpr std::string_view kFeature = "OpportunisticSweepingAndGarbageCollection";

}  // namespace opportunistic_collection_workaround

void disable_features(WebKitWebView* web_view, const std::vector<std::string>& identifiers) {
  WebKitSettings* settings = webkit_web_view_get_settings(web_view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize index = 0; index < webkit_feature_list_get_length(features); ++index) {
    WebKitFeature* feature = webkit_feature_list_get(features, index);
    const std::string_view name = webkit_feature_get_identifier(feature);
    if (name == opportunistic_collection_workaround::kFeature ||
        std::ranges::find(identifiers, name) != identifiers.end())
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

// A string within `max_bytes`, measured before it is copied out of the page:
// a UTF-16 unit takes at most three bytes of UTF-8.
std::optional<std::string> bounded_text(JSCValue* value, std::size_t max_bytes) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  GObjectPtr<JSCValue> length =
      GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "length"));
  if (!length || !jsc_value_is_number(length.get())) return std::nullopt;
  const double units = jsc_value_to_double(length.get());
  if (!(units >= 0) || units * 3 > static_cast<double>(max_bytes)) return std::nullopt;
  GCharPtr text(jsc_value_to_string(value));
  if (!text) return std::nullopt;
  std::string result(text.get());
  if (result.size() > max_bytes) return std::nullopt;
  return result;
}

}  // namespace

WebPage::WebPage(GtkContainer* frame, const WindowOptions& options, WebKitWebContext* web_context,
                 WebKitWebView* related_view)
    : label_(options.label) {
  auto* manager = content_manager_for(options);
  // Every page gets the command channel; the permission check decides what
  // a page may do with it.
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kCommandChannelName, nullptr);
  const std::string command_signal =
      std::string("script-message-with-reply-received::") + kCommandChannelName;
  connections_.emplace_back(
      manager, g_signal_connect(manager, command_signal.c_str(), G_CALLBACK(on_command), this));
  if (options.data_channel) {
    const auto& channel = *options.data_channel;
    data_max_bytes_ = channel.max_bytes;
    const std::string data_signal = "script-message-with-reply-received::" + channel.name;
    connections_.emplace_back(
        manager, g_signal_connect(manager, data_signal.c_str(), G_CALLBACK(on_data), this));
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, channel.name.c_str(), kDataChannelWorld);
    add_data_channel_script(manager, channel.script);
  }
  // Settings of its own even beside a related view, which would lend its own.
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                           "related-view", related_view, "settings", settings.get(),
                                           "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  disable_features(web_view_, options.disabled_features);
  gtk_container_add(frame, GTK_WIDGET(web_view_));
  if (options.page_hidden_until_commit) {
    // Still counted in the window's size, but not mapped with it, even in a
    // window already on the screen.
    held_until_commit_ = true;
    gtk_widget_set_child_visible(GTK_WIDGET(web_view_), FALSE);
  }
  gtk_widget_show(GTK_WIDGET(web_view_));

  connections_.emplace_back(
      web_view_, g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this));
  connections_.emplace_back(
      web_view_, g_signal_connect(web_view_, "load-failed", G_CALLBACK(on_load_failed), this));
  connections_.emplace_back(web_view_,
                            g_signal_connect(web_view_, "web-process-terminated",
                                             G_CALLBACK(on_web_process_terminated), this));
  connections_.emplace_back(web_view_,
                            g_signal_connect(web_view_, "create", G_CALLBACK(on_create), this));
  connections_.emplace_back(web_view_, g_signal_connect(web_view_, "notify::is-playing-audio",
                                                        G_CALLBACK(on_playing_audio), this));

  if (options.load_later) {
    deferred_url_ = options.url;
  } else {
    webkit_web_view_load_uri(web_view_, options.url.c_str());
  }
}

WebPage::~WebPage() { detach(); }

void WebPage::call_function(const std::string& body,
                            const std::map<std::string, std::string>& arguments) {
  if (!web_view_) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const auto& [name, value] : arguments)
    g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
  GVariant* values = g_variant_ref_sink(g_variant_builder_end(&builder));
  webkit_web_view_call_async_javascript_function(web_view_, body.c_str(),
                                                 static_cast<gssize>(body.size()), values, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(values);
}

void WebPage::load(const std::string& url) {
  if (web_view_) webkit_web_view_load_uri(web_view_, url.c_str());
}

void WebPage::set_zoom(double factor) {
  if (web_view_) webkit_web_view_set_zoom_level(web_view_, factor);
}

void WebPage::load_deferred() {
  if (!deferred_url_.empty()) load(std::exchange(deferred_url_, {}));
}

void WebPage::reload(LoadCause cause) {
  // A view that never had a page starts no load, and the cause would stick
  // to whatever load comes next.
  if (!web_view_ || !webkit_web_view_get_uri(web_view_)) return;
  next_load_cause_ = cause;
  webkit_web_view_reload(web_view_);
}

void WebPage::end_web_process() {
  if (web_view_) webkit_web_view_terminate_web_process(web_view_);
}

bool WebPage::is_playing_audio() const {
  return web_view_ && webkit_web_view_is_playing_audio(web_view_);
}

void WebPage::on_playing_audio(WebKitWebView* web_view, GParamSpec*, gpointer self) {
  auto* page = static_cast<WebPage*>(self);
  page->audio_changes_.emit(*page, webkit_web_view_is_playing_audio(web_view) != 0);
}

void WebPage::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
  // Ended by the shell itself (the program quitting): nothing to recover.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* page = static_cast<WebPage*>(self);
  const auto end = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                       ? WebProcessEnd::exceeded_memory
                       : WebProcessEnd::crashed;
  page->web_process_ends_.emit(*page, end);
}

GtkWidget* WebPage::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* page = static_cast<WebPage*>(self);
  if (page->new_window_handler_) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    page->new_window_handler_(
        *page,
        NewWindowRequest{uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != 0});
  }
  return nullptr;  // no second web view, ever
}

void WebPage::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self) {
  auto* page = static_cast<WebPage*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(web_view);
    page->document_uri_ = uri ? uri : "";
  }
  if ((event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) &&
      std::exchange(page->held_until_commit_, false))
    gtk_widget_set_child_visible(GTK_WIDGET(web_view), TRUE);
  if (page->failure_page_.is_failure_page(event)) return;
  if (event == WEBKIT_LOAD_STARTED)
    page->load_cause_ = std::exchange(page->next_load_cause_, LoadCause::user);
  PageLoadEvent outcome;
  if (event == WEBKIT_LOAD_COMMITTED) {
    outcome.stage = PageLoad::started;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    if (auto failure = std::exchange(page->failure_, std::nullopt)) {
      outcome = std::move(*failure);
    } else {
      const char* uri = webkit_web_view_get_uri(web_view);
      outcome = {PageLoad::finished, false, uri ? uri : "", {}, 0};
    }
  } else {
    return;
  }
  page->loads_.emit(*page, outcome);
}

gboolean WebPage::on_load_failed(WebKitWebView*, WebKitLoadEvent, const gchar* uri, GError* error,
                                 gpointer self) {
  auto* page = static_cast<WebPage*>(self);
  page->failure_ = PageLoadEvent{PageLoad::finished, true, uri ? uri : "",
                                 g_quark_to_string(error->domain), error->code};
  page->failure_page_.load_failed(error);
  return FALSE;  // WebKit's own failure page stays
}

gboolean WebPage::on_command(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self) {
  auto* page = static_cast<WebPage*>(self);
  if (page->command_handler_) page->command_handler_(*page, message, reply);
  return TRUE;
}

gboolean WebPage::on_data(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer self) {
  auto* page = static_cast<WebPage*>(self);
  // The sender learns nothing back, not even whether the text was taken.
  GObjectPtr<JSCValue> nothing =
      GObjectPtr<JSCValue>::adopt(jsc_value_new_undefined(jsc_value_get_context(message)));
  webkit_script_message_reply_return_value(reply, nothing.get());
  if (!page->data_handler_) return TRUE;
  if (auto text = bounded_text(message, page->data_max_bytes_)) page->data_handler_(*page, *text);
  return TRUE;
}

}  // namespace nelv::platform
