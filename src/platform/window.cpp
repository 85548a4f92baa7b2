#include "platform/window.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/command_channel.hpp"
#include "platform/diagnostics.hpp"
#include "platform/windowing.hpp"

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

// The script world of a window's data channel: page scripts never run in it.
constexpr const char* kDataChannelWorld = "nelv-data-channel";

void add_data_channel_script(WebKitUserContentManager* manager, const std::string& source) {
  auto* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kDataChannelWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Off for every page. The engine's garbage collector runs on timers of its
// own, which its opportunistic task scheduler holds back for as long as a page
// renders frame after frame (a playing site's progress bar): what each
// frame's script leaves behind is then not collected, and the web process
// grows for as long as the site plays. Without the scheduler the timers run.
constexpr std::string_view kFeatureOffForEveryPage = "OpportunisticSweepingAndGarbageCollection";

void disable_features(WebKitWebView* web_view, const std::vector<std::string>& identifiers) {
  WebKitSettings* settings = webkit_web_view_get_settings(web_view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize index = 0; index < webkit_feature_list_get_length(features); ++index) {
    WebKitFeature* feature = webkit_feature_list_get(features, index);
    const std::string_view name = webkit_feature_get_identifier(feature);
    if (name == kFeatureOffForEveryPage ||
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

// What GTK draws behind the web view until the page paints over it.
void set_css_background(GtkWindow* window, Rgb colour) {
  const std::string css = "window { background-color: rgb(" + std::to_string(colour.red) + "," +
                          std::to_string(colour.green) + "," + std::to_string(colour.blue) + "); }";
  auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

guint32 current_time_for(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_X11
  // Focus requests without a fresh timestamp are refused by window managers
  // that prevent focus stealing; a request from the tray or another process
  // carries no event of ours, so ask the server for the time.
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
#endif
  return GDK_CURRENT_TIME;
}

// GTK's Wayland backend takes keep-above and silently does nothing.
void say_once_if_not_above() {
  static bool said = false;
  if (said || keeps_windows_above(windowing_backend())) return;
  said = true;
  const char* program = g_get_prgname();
  report_to_user(std::string(program ? program : "") +
                 ": on a native Wayland display no window can stay above the others; "
                 "GDK_BACKEND=x11 runs the program on XWayland, where it can");
}

}  // namespace

Window::Window(const WindowOptions& options, GdkPixbuf* icon)
    : label_(options.label), window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_role(window_, options.label.c_str());
  gtk_window_set_decorated(window_, options.decorations);
  gtk_window_set_keep_above(window_, options.always_on_top);
  if (options.always_on_top) say_once_if_not_above();
  gtk_window_set_skip_taskbar_hint(window_, options.skip_taskbar);
  if (icon) gtk_window_set_icon(window_, icon);
  if (options.background) {
    background_ = options.background;
    set_css_background(window_, *background_);
    connections_.emplace_back(
        window_, g_signal_connect_after(window_, "realize", G_CALLBACK(on_realize), this));
  }
  if (options.resizable) {
    gtk_window_set_default_size(window_, options.inner_size.width, options.inner_size.height);
    if (options.min_inner_size) {
      GdkGeometry hints{};
      hints.min_width = options.min_inner_size->width;
      hints.min_height = options.min_inner_size->height;
      gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
  } else {
    // Held at its size by equal minimum and maximum sizes, not by GTK's
    // non-resizable mode: there a window takes its content's natural size,
    // and a web view's is its page's laid-out size, which for a page laid
    // out narrow once is taller than the screen.
    resizable_ = false;
    gtk_window_set_default_size(window_, options.inner_size.width, options.inner_size.height);
    GdkGeometry hints{};
    hints.min_width = hints.max_width = options.inner_size.width;
    hints.min_height = hints.max_height = options.inner_size.height;
    gtk_window_set_geometry_hints(
        window_, nullptr, &hints,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  connections_.emplace_back(
      window_, g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this));
  connections_.emplace_back(
      window_, g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure_event), this));
  connections_.emplace_back(window_, g_signal_connect(window_, "window-state-event",
                                                      G_CALLBACK(on_window_state_event), this));
  connections_.emplace_back(window_,
                            g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this));
}

void Window::show_frame() {
  if (!window_ || !background_ || is_visible()) return;
  gtk_widget_show(GTK_WIDGET(window_));
  // The map request goes to the X server now, not when the caller returns
  // to the loop, so the window manager maps the window meanwhile.
  if (GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_))) gdk_display_flush(display);
}

void Window::add_page(const WindowOptions& options, WebKitWebContext* web_context,
                      WebKitWebView* related_view) {
  if (!window_ || web_view_) return;
  auto* manager = content_manager_for(options);
  // Every page of every window gets the command channel; the permission check
  // decides what a page may do with it.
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
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  if (options.page_hidden_until_commit) {
    // Still counted in the window's size, but not mapped with it, even in a
    // window already on the screen.
    page_held_until_commit_ = true;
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

Window::~Window() {
  end_paint_waits();
  connections_.clear();
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void Window::show() {
  load_deferred();
  if (!window_ || is_visible()) return;
  for (auto& listener : show_listeners_) listener(*this);
  if (cover_image_) cover_with_picture();
  gtk_widget_show(GTK_WIDGET(window_));
}

void Window::hide() {
  if (!window_ || !is_visible()) return;
  for (auto& listener : hide_listeners_) listener(*this);
  uncover();
  gtk_widget_hide(GTK_WIDGET(window_));
}

void Window::set_focus() {
  // A minimised window keeps its state: focusing it would restore it.
  if (!window_ || !gtk_widget_get_visible(GTK_WIDGET(window_)) || is_minimized()) return;
  gtk_window_present_with_time(window_, current_time_for(window_));
}

void Window::close() {
  if (window_) gtk_window_close(window_);
}

bool Window::is_visible() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }

bool Window::is_maximized() const { return window_ && gtk_window_is_maximized(window_); }

bool Window::is_minimized() const {
  GdkWindow* gdk_window = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED);
}

void Window::minimize_for_close() {
  if (!window_) return;
  minimized_for_close_ = true;
  gtk_window_iconify(window_);
}

void Window::present() {
  show();
  if (!window_ || !minimized_for_close_) {
    set_focus();
    return;
  }
  gtk_window_deiconify(window_);
  gtk_window_present_with_time(window_, current_time_for(window_));
}

bool Window::reports_position() const { return reports_window_positions(windowing_backend()); }

Point Window::outer_position() const {
  Point position;
  if (window_) gtk_window_get_position(window_, &position.x, &position.y);
  return position;
}

Size Window::inner_size() const {
  Size size;
  if (window_) gtk_window_get_size(window_, &size.width, &size.height);
  return size;
}

void Window::move(Point position) {
  if (window_) gtk_window_move(window_, position.x, position.y);
}

void Window::resize(Size size) {
  if (window_) gtk_window_resize(window_, size.width, size.height);
}

void Window::maximize() {
  if (!window_) return;
  // The toolkit reports a window maximised only once it is mapped.
  maximize_at_map_ = !gtk_widget_get_mapped(GTK_WIDGET(window_));
  gtk_window_maximize(window_);
}

int Window::scale_factor() const {
  return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1;
}

std::vector<Rect> Window::available_monitors() const {
  std::vector<Rect> monitors;
  GdkDisplay* display = window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : nullptr;
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int index = 0; index < count; ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    monitors.push_back({area.x * scale, area.y * scale, area.width * scale, area.height * scale});
  }
  return monitors;
}

void Window::call_function(const std::string& body,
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

void Window::load(const std::string& url) {
  if (web_view_) webkit_web_view_load_uri(web_view_, url.c_str());
}

void Window::load_deferred() {
  if (!deferred_url_.empty()) load(std::exchange(deferred_url_, {}));
}

void Window::reload(LoadCause cause) {
  // A view that never had a page starts no load, and the cause would stick
  // to whatever load comes next.
  if (!web_view_ || !webkit_web_view_get_uri(web_view_)) return;
  next_load_cause_ = cause;
  webkit_web_view_reload(web_view_);
}

void Window::end_web_process() {
  if (web_view_) webkit_web_view_terminate_web_process(web_view_);
}

bool Window::is_playing_audio() const {
  return web_view_ && webkit_web_view_is_playing_audio(web_view_);
}

std::expected<void, std::string> Window::open_in_browser(const std::string& uri) const {
  GError* error = nullptr;
  if (gtk_show_uri_on_window(window_, uri.c_str(), GDK_CURRENT_TIME, &error)) return {};
  const GErrorPtr owned(error);
  return std::unexpected(error ? std::string(error->message) : "the browser did not start");
}

void Window::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer self) {
  // Ended by the shell itself (the program quitting): nothing to recover.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* window = static_cast<Window*>(self);
  const auto end = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                       ? WebProcessEnd::exceeded_memory
                       : WebProcessEnd::crashed;
  // A listener may add another (none does); iterate over a copy regardless.
  const auto listeners = window->web_process_listeners_;
  for (const auto& listener : listeners) listener(*window, end);
}

void Window::on_playing_audio(WebKitWebView* web_view, GParamSpec*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  const bool playing = webkit_web_view_is_playing_audio(web_view);
  const auto listeners = window->audio_listeners_;
  for (const auto& listener : listeners) listener(*window, playing);
}

GtkWidget* Window::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (window->new_window_handler_) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    window->new_window_handler_(
        *window,
        NewWindowRequest{uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != 0});
  }
  return nullptr;  // no second web view, ever
}

void Window::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(web_view);
    window->document_uri_ = uri ? uri : "";
  }
  if ((event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) &&
      std::exchange(window->page_held_until_commit_, false))
    gtk_widget_set_child_visible(GTK_WIDGET(web_view), TRUE);
  if (window->failure_page_.is_failure_page(event)) return;
  if (event == WEBKIT_LOAD_STARTED)
    window->load_cause_ = std::exchange(window->next_load_cause_, LoadCause::user);
  PageLoadEvent told;
  if (event == WEBKIT_LOAD_COMMITTED) {
    told.stage = PageLoad::started;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    if (auto failure = std::exchange(window->failure_, std::nullopt)) {
      told = std::move(*failure);
    } else {
      const char* uri = webkit_web_view_get_uri(web_view);
      told = {PageLoad::finished, false, uri ? uri : "", {}, 0};
    }
  } else {
    return;
  }
  // Listeners keep state of their own (the handoff's "once"), so each is
  // called in place, never through a copy; one added meanwhile hears the next load.
  const std::size_t count = window->page_load_listeners_.size();
  for (std::size_t index = 0; index < count; ++index)
    window->page_load_listeners_[index](*window, told);
}

gboolean Window::on_load_failed(WebKitWebView*, WebKitLoadEvent, const gchar* uri, GError* error,
                                gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->failure_ = PageLoadEvent{PageLoad::finished, true, uri ? uri : "",
                                   g_quark_to_string(error->domain), error->code};
  window->failure_page_.load_failed(error);
  return FALSE;  // WebKit's own failure page stays
}

gboolean Window::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  for (auto& listener : window->close_request_listeners_) listener(*window);
  const bool prevent = window->close_request_handler_ && window->close_request_handler_(*window);
  return prevent ? TRUE : FALSE;
}

gboolean Window::on_configure_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  for (auto& listener : window->geometry_listeners_) listener(*window);
  return FALSE;
}

gboolean Window::on_window_state_event(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (event->window_state.changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
    window->maximize_at_map_ = false;
  if ((event->window_state.changed_mask & GDK_WINDOW_STATE_ICONIFIED) &&
      !(event->window_state.new_window_state & GDK_WINDOW_STATE_ICONIFIED))
    window->minimized_for_close_ = false;
  for (auto& listener : window->geometry_listeners_) listener(*window);
  return FALSE;
}

void Window::on_realize(GtkWidget* widget, gpointer self) {
  // The X server fills the window with this from its map until GTK's first
  // frame, which comes late while the main loop builds the other windows.
  const Rgb colour = *static_cast<Window*>(self)->background_;
  const GdkRGBA fill{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(widget), &fill);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean Window::on_command(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (window->command_handler_) window->command_handler_(*window, message, reply);
  return TRUE;
}

gboolean Window::on_data(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<Window*>(self);
  // The sender learns nothing back, not even whether the text was taken.
  GObjectPtr<JSCValue> nothing =
      GObjectPtr<JSCValue>::adopt(jsc_value_new_undefined(jsc_value_get_context(message)));
  webkit_script_message_reply_return_value(reply, nothing.get());
  if (!window->data_handler_) return TRUE;
  if (auto text = bounded_text(message, window->data_max_bytes_))
    window->data_handler_(*window, *text);
  return TRUE;
}

void Window::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->end_paint_waits();
  window->connections_.clear();
  window->window_ = nullptr;
  window->web_view_ = nullptr;
  // The handler may delete this object, so nothing may touch it afterwards.
  if (auto handler = std::move(window->destroy_handler_)) handler(*window);
}

}  // namespace nelv::platform
