// The `window` group: questions about a window (the caller's, or the one
// named by the `label` argument) and the display it is on. Sizes and
// positions are in physical pixels.
#include "platform/application.hpp"
#include "platform/core_commands.hpp"

namespace nelv::platform {
namespace {

using Json = nlohmann::json;

Json point(int x, int y) { return {{"x", x}, {"y", y}}; }
Json size(int width, int height) { return {{"width", width}, {"height", height}}; }

// GDK gives a monitor's rectangles in logical pixels, so both are multiplied by that monitor's own
// scale: a 1920x1080 area at scale 2 is answered as 3840x2160. A null monitor becomes JSON null,
// which lets callers pass on GDK's "none" unchecked.
Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model ? Json(model) : Json()},
      {"position", point(area.x * scale, area.y * scale)},
      {"size", size(area.width * scale, area.height * scale)},
      {"workArea",
       {{"position", point(work.x * scale, work.y * scale)},
        {"size", size(work.width * scale, work.height * scale)}}},
      {"scaleFactor", scale},
  };
}

// Picks the window a command is about. A missing or null `label` means the caller's own; a label
// of another type or one that matches no window is an error. A successful result is never a null
// pointer, so callers need to check only the expected.
std::expected<Window*, std::string> target_window(const CommandCall& call) {
  const auto label = call.args.find("label");
  if (label == call.args.end() || label->is_null()) return &call.caller;
  if (!label->is_string()) return std::unexpected("the argument `label` must be a string");
  Window* window = call.app.find_window(label->get_ref<const std::string&>());
  if (!window) return std::unexpected("no window labelled `" + label->get<std::string>() + "`");
  return window;
}

// The GDK window exists only once the widget is realized; before that the state reads as not set.
bool has_state(GtkWindow* window, GdkWindowState state) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native && (gdk_window_get_state(native) & state);
}

// The extents include the window manager's frame, in logical pixels. Zeroed first, so an
// unrealized window gives position (0, 0) and size 0x0.
GdkRectangle frame_of(GtkWindow* window) {
  GdkRectangle frame{};
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window)))
    gdk_window_get_frame_extents(native, &frame);
  return frame;
}

// Dark when the application prefers it or the theme's name ends in a dark variant: `Adwaita-dark`
// gives "dark", plain `Adwaita` without the preference "light".
std::string theme_name() {
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &raw_name, nullptr);
  // g_object_get() hands over a copy of the string, which this pointer frees.
  const GCharPtr name(raw_name);
  const std::string theme = name ? name.get() : "";
  const bool dark = prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark");
  return dark ? "dark" : "light";
}

std::expected<Json, std::string> monitor_from_point(GdkDisplay* display, const Json& args) {
  const auto x = args.find("x"), y = args.find("y");
  if (x == args.end() || y == args.end() || !x->is_number() || !y->is_number())
    return std::unexpected("the arguments `x` and `y` must be numbers");
  const double px = x->get<double>(), py = y->get<double>();
  for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    // Tested in physical pixels, with the left and top edges inside and the right and bottom ones
    // outside. Of two monitors side by side, 1920 wide at scale 1, x = 1920 belongs to the second
    // only. Should scaled areas overlap, the lower index wins.
    if (px >= area.x * scale && px < (area.x + area.width) * scale && py >= area.y * scale &&
        py < (area.y + area.height) * scale)
      return monitor_json(monitor);
  }
  // A point on no monitor is an answer, null, and not an error.
  return Json();
}

}  // namespace

std::expected<Json, std::string> run_window_command(std::string_view name,
                                                    const CommandCall& call) {
  // Answered before the window is looked up, so a `label` argument has no effect on it.
  if (name == "get_all_windows") return call.app.window_labels();

  // The lookup comes before the name is matched: an unknown command with a bad label reports the
  // label.
  auto found = target_window(call);
  if (!found) return std::unexpected(found.error());
  Window& window = **found;
  GtkWindow* native = window.native();
  // The Window object can outlast its native window, and everything below needs the native one.
  if (!native) return std::unexpected("the window `" + window.label() + "` is closing");
  GtkWidget* widget = GTK_WIDGET(native);
  GdkDisplay* display = gtk_widget_get_display(widget);
  // The window's own scale, applied below to the logical pixels GTK and GDK report: an inner size
  // of 800x600 at scale 2 is answered as 1600x1200.
  const int scale = gtk_widget_get_scale_factor(widget);

  // GTK returns null for a window without a title, and a JSON string cannot be made from a null
  // pointer.
  if (name == "title") return gtk_window_get_title(native) ? gtk_window_get_title(native) : "";
  if (name == "is_visible") return window.is_visible();
  // gboolean is an int: without the cast the answer would be the number 1 or 0 instead of true or
  // false.
  if (name == "is_focused") return static_cast<bool>(gtk_window_is_active(native));
  if (name == "is_maximized") return window.is_maximized();
  if (name == "is_minimized") return window.is_minimized();
  if (name == "is_fullscreen") return has_state(native, GDK_WINDOW_STATE_FULLSCREEN);
  if (name == "is_always_on_top") return has_state(native, GDK_WINDOW_STATE_ABOVE);
  if (name == "is_decorated") return static_cast<bool>(gtk_window_get_decorated(native));
  if (name == "is_resizable") return window.is_resizable();
  // GTK 3 lets a window be maximised exactly when it may be resized, and
  // offers no way to forbid minimising.
  if (name == "is_maximizable") return window.is_resizable();
  if (name == "is_minimizable") return true;
  if (name == "is_closable") return static_cast<bool>(gtk_window_get_deletable(native));
  if (name == "is_enabled") return static_cast<bool>(gtk_widget_get_sensitive(widget));
  if (name == "scale_factor") return scale;
  if (name == "theme") return theme_name();
  if (name == "inner_size") {
    const Size inner = window.inner_size();
    return size(inner.width * scale, inner.height * scale);
  }
  // The origin of the window's GDK window on the screen, without the frame that outer_position
  // counts; (0, 0) until the window is realized.
  if (name == "inner_position") {
    int x = 0, y = 0;
    if (GdkWindow* gdk_window = gtk_widget_get_window(widget))
      gdk_window_get_origin(gdk_window, &x, &y);
    return point(x * scale, y * scale);
  }
  if (name == "outer_size") {
    const GdkRectangle frame = frame_of(native);
    return size(frame.width * scale, frame.height * scale);
  }
  if (name == "outer_position") {
    const GdkRectangle frame = frame_of(native);
    return point(frame.x * scale, frame.y * scale);
  }
  if (name == "cursor_position") {
    int x = 0, y = 0;
    if (GdkSeat* seat = gdk_display_get_default_seat(display))
      gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    return point(x * scale, y * scale);
  }
  // Does nothing to a window of fixed size, yet still succeeds with null.
  if (name == "internal_toggle_maximize") {
    if (window.is_resizable()) {
      if (window.is_maximized())
        gtk_window_unmaximize(native);
      else
        window.maximize();
    }
    return Json();
  }
  if (name == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
  // An unrealized window is on no monitor yet and gets null.
  if (name == "current_monitor") {
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    return monitor_json(gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : nullptr);
  }
  if (name == "available_monitors") {
    // Starts as an array so that a display without monitors answers [] and not null.
    Json monitors = Json::array();
    for (int index = 0; index < gdk_display_get_n_monitors(display); ++index)
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, index)));
    return monitors;
  }
  if (name == "monitor_from_point") return monitor_from_point(display, call.args);
  return std::unexpected(not_implemented(call.key));
}

}  // namespace nelv::platform
