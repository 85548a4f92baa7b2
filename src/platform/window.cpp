#include "platform/window.hpp"

#include <gdk/gdkx.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/diagnostics.hpp"
#include "platform/windowing.hpp"

namespace nelv::platform {
namespace {

// What GTK draws behind the web view until the page paints over it.
void set_css_background(GtkWindow* window, Rgb colour) {
  const std::string css = "window { background-color: rgb(" + std::to_string(colour.red) + "," +
                          std::to_string(colour.green) + "," + std::to_string(colour.blue) + "); }";
  auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  // The provider is added to this window's own style context, so other windows keep their look.
  // The context holds a reference, which lets ours end with this function.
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
  // Also the answer for a window not yet realized, which has no GdkWindow to ask through.
  return GDK_CURRENT_TIME;
}

// GTK's Wayland backend takes keep-above and silently does nothing.
void say_once_if_not_above() {
  static bool said = false;
  if (said || keeps_windows_above(windowing_backend())) return;
  said = true;
  const char* program = g_get_prgname();
  report_to_user(std::string(program ? program : "") +
                 ": on a native Wayland display no window can stay above the others by "
                 "itself; the desktop's window menu keeps one above (Alt+Space), and "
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
  connections_.emplace_back(
      window_, g_signal_connect(window_, "notify::visible", G_CALLBACK(on_visible_changed), this));
}

// Shows the bare window ahead of its page, and only if it has a background colour to fill it with.
// It calls no show listeners and starts no load. The window then counts as visible, so a later
// show() does no more than start the deferred load.
void Window::show_frame() {
  if (!window_ || !background_ || is_visible()) return;
  gtk_widget_show(GTK_WIDGET(window_));
  // The map request goes to the X server now, not when the caller returns
  // to the loop, so the window manager maps the window meanwhile.
  if (GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_))) gdk_display_flush(display);
}

void Window::add_page(const WindowOptions& options, WebKitWebContext* web_context,
                      WebKitWebView* related_view) {
  if (!window_ || page_) return;
  page_ = std::make_unique<WebPage>(GTK_CONTAINER(window_), options, web_context, related_view);
}

Window::~Window() {
  alive_.reset();
  uncover();
  page_.reset();
  connections_.clear();
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void Window::show() {
  if (page_) page_->load_deferred();
  if (!window_ || is_visible()) return;
  showing_.emit(*this);
  if (cover_image_) cover_with_picture();
  gtk_widget_show(GTK_WIDGET(window_));
}

void Window::hide() {
  if (!window_ || !is_visible()) return;
  hiding_.emit(*this);
  uncover();
  gtk_widget_hide(GTK_WIDGET(window_));
}

// Presenting would also show a hidden window, so focus never makes one appear; the caller has to
// use show() first.
void Window::set_focus() {
  // A minimised window keeps its state: focusing it would restore it.
  if (!window_ || !gtk_widget_get_visible(GTK_WIDGET(window_)) || is_minimized()) return;
  gtk_window_present_with_time(window_, current_time_for(window_));
}

// Asks as the title bar's close button does: the request goes through on_delete_event(), where the
// close request handler can still refuse it.
void Window::close() {
  if (window_) gtk_window_close(window_);
}

// Visible means shown, not seen: a minimised or fully covered window still counts.
bool Window::is_visible() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }

bool Window::is_maximized() const { return window_ && gtk_window_is_maximized(window_); }

bool Window::is_active() const { return window_ && gtk_window_is_active(window_); }

unsigned long Window::x11_id() const {
  GdkWindow* gdk_window = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return 0;
  return gdk_x11_window_get_xid(gdk_window);
}

// There is no GdkWindow before the window is realized, and such a window counts as not minimised.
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

// Uses the same measure as resize(), so a size read here can be given back there later.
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

// maximize_at_map_ records a request made before the window is mapped. It stays set until
// on_window_state_event() sees the maximised bit change; is_maximized() does not consult it and
// may still say false meanwhile.
void Window::maximize() {
  if (!window_) return;
  // The toolkit reports a window maximised only once it is mapped.
  maximize_at_map_ = !gtk_widget_get_mapped(GTK_WIDGET(window_));
  gtk_window_maximize(window_);
}

int Window::scale_factor() const {
  return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1;
}

// GDK gives monitor areas in scaled units and this returns device pixels, using each monitor's own
// factor: at scale 2, an area at x = 1920 with width 1280 becomes x = 3840 with width 2560.
// outer_position() and inner_size() stay in GTK's units, so convert before comparing. After the
// window is destroyed the list is empty.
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

std::expected<void, std::string> Window::open_in_browser(const std::string& uri) const {
  GError* error = nullptr;
  if (gtk_show_uri_on_window(window_, uri.c_str(), GDK_CURRENT_TIME, &error)) return {};
  const GErrorPtr owned(error);
  return std::unexpected(error ? std::string(error->message) : "the browser did not start");
}

gboolean Window::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  // A listener may destroy the window, or only its native window; the close
  // is then over, and nothing here may touch the object again.
  const std::weak_ptr<const bool> alive = window->alive_;
  window->close_requests_.emit(*window);
  if (alive.expired() || !window->window_) return TRUE;
  const bool prevent = window->close_request_handler_ && window->close_request_handler_(*window);
  return prevent ? TRUE : FALSE;
}

gboolean Window::on_configure_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->geometry_changes_.emit(*window);
  return FALSE;
}

gboolean Window::on_window_state_event(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (event->window_state.changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
    window->maximize_at_map_ = false;
  if ((event->window_state.changed_mask & GDK_WINDOW_STATE_ICONIFIED) &&
      !(event->window_state.new_window_state & GDK_WINDOW_STATE_ICONIFIED))
    window->minimized_for_close_ = false;
  window->geometry_changes_.emit(*window);
  return FALSE;
}

void Window::on_realize(GtkWidget* widget, gpointer self) {
  // The X server fills the window with this from its map until GTK's first
  // frame, which comes late while the main loop builds the other windows.
  const Rgb colour = *static_cast<Window*>(self)->background_;
  // GDK wants components from 0 to 1: 51 becomes 0.2, and 255 becomes 1.
  const GdkRGBA fill{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(widget), &fill);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void Window::on_visible_changed(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->visibility_changes_.emit(*window, window->is_visible());
}

void Window::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->uncover();
  if (window->page_) window->page_->detach();
  window->connections_.clear();
  window->window_ = nullptr;
  // The handler may delete this object, so nothing may touch it afterwards.
  if (auto handler = std::move(window->destroy_handler_)) handler(*window);
}

}  // namespace nelv::platform
