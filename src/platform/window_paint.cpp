// A window's page painting before the window is on the screen.
#include <cairo-xlib.h>
#include <cairo.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

#include "platform/window.hpp"

namespace nelv::platform {
namespace {

// About a display's refresh: the pace a drawn window takes frames at.
constexpr guint kFramePeriodMs = 16;

// Three animation frames: the page's next rendering, and two more by which
// the engine has painted it.
constexpr const char* kAfterThreeFrames =
    "for (let frame = 0; frame < 3; ++frame)"
    "  await new Promise((resolve) => requestAnimationFrame(resolve));"
    "return true;";
// How long a window shown with its hidden frame waits for the view to paint
// again before the view is drawn as it is.
constexpr std::chrono::milliseconds kCoverLimit{500};

// A script world of its own, out of the page's reach.
constexpr const char* kPaintWaitWorld = "nelv-paint-wait";

}  // namespace

struct Window::PaintWait {
  std::function<void()> painted;
  // Set when the wait ends with a picture of the painted page kept there.
  Window* keep_frame_of = nullptr;
  guint limit = 0;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());

  bool pending() const { return static_cast<bool>(painted); }
  // Ends the wait; runs `painted` only when `run`.
  void end(bool run) {
    auto task = std::exchange(painted, {});
    if (limit) g_source_remove(std::exchange(limit, 0));
    g_cancellable_cancel(cancellable.get());
    if (run && task) task();
  }
};

void Window::paint_while_hidden() {
  if (!window_ || is_visible() || frame_taker_) return;
  gtk_widget_realize(GTK_WIDGET(window_));
  gtk_widget_map(GTK_WIDGET(web_view_));
  // The context keeps the surface alive; one pair serves every frame.
  cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  frame_target_.reset(cairo_create(pixel));
  cairo_surface_destroy(pixel);
  frame_taker_ = g_timeout_add(kFramePeriodMs, on_take_frame, this);
}

void Window::cover_with_hidden_frame() {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!cover_image_ || cover_pixmap_) return;
  if (!native || !GDK_IS_X11_WINDOW(native)) {
    cover_image_.reset();
    return;
  }
  const int width = cairo_image_surface_get_width(cover_image_.get());
  const int height = cairo_image_surface_get_height(cover_image_.get());
  // A window about to take another size (maximised) maps as it would have
  // without it: the X server would tile the picture.
  if (is_maximized() || width != gdk_window_get_width(native) ||
      height != gdk_window_get_height(native)) {
    cover_image_.reset();
    return;
  }
  Display* display = GDK_WINDOW_XDISPLAY(native);
  GdkVisual* visual = gdk_window_get_visual(native);
  const ::Window xid = GDK_WINDOW_XID(native);
  cover_pixmap_ =
      XCreatePixmap(display, xid, static_cast<unsigned>(width), static_cast<unsigned>(height),
                    static_cast<unsigned>(gdk_visual_get_depth(visual)));
  const UniqueHandle<cairo_surface_t, cairo_surface_destroy> pixmap_surface(
      cairo_xlib_surface_create(display, cover_pixmap_, GDK_VISUAL_XVISUAL(visual), width, height));
  const UniqueHandle<cairo_t, cairo_destroy> context(cairo_create(pixmap_surface.get()));
  cairo_set_source_surface(context.get(), cover_image_.get(), 0, 0);
  cairo_set_operator(context.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(context.get());
  cairo_surface_flush(pixmap_surface.get());
  // The X server fills the window with it at the map, before any drawing of
  // ours; then the toolkit draws it until the view has painted again.
  XSetWindowBackgroundPixmap(display, xid, cover_pixmap_);
  cover_draw_ = g_signal_connect(window_, "draw", G_CALLBACK(on_draw_cover), this);
  cover_map_ = g_signal_connect(window_, "map-event", G_CALLBACK(on_map_covered), this);
}

gboolean Window::on_map_covered(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  g_signal_handler_disconnect(window->window_, std::exchange(window->cover_map_, 0));
  // Frames rendered from the map on are the ones the view, now on the
  // screen, holds: those before it went to the view while it was hidden.
  window->when_painted(kCoverLimit, [window] { window->uncover(); });
  return FALSE;
}

gboolean Window::on_draw_cover(GtkWidget* widget, cairo_t* context, gpointer self) {
  auto* window = static_cast<Window*>(self);
  cairo_surface_t* image = window->cover_image_.get();
  // After a resize the picture is wrong: the view draws as it can.
  if (gtk_widget_get_allocated_width(widget) != cairo_image_surface_get_width(image) ||
      gtk_widget_get_allocated_height(widget) != cairo_image_surface_get_height(image)) {
    window->uncover();
    return FALSE;
  }
  cairo_set_source_surface(context, image, 0, 0);
  cairo_paint(context);
  return TRUE;
}

void Window::uncover() {
  for (gulong* handler : {&cover_draw_, &cover_map_}) {
    if (*handler && window_) g_signal_handler_disconnect(window_, *handler);
    *handler = 0;
  }
  cover_image_.reset();
  if (!cover_pixmap_) return;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  if (GdkWindow* native = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr) {
    // Left as the background, the picture would come back stale wherever
    // the window is exposed.
    XSetWindowBackgroundPixmap(display, GDK_WINDOW_XID(native), None);
    if (background_) on_realize(GTK_WIDGET(window_), this);
    gtk_widget_queue_draw(GTK_WIDGET(window_));
  }
  XFreePixmap(display, std::exchange(cover_pixmap_, 0));
}

void Window::stop_painting_hidden() {
  if (frame_taker_) g_source_remove(std::exchange(frame_taker_, 0));
  frame_target_.reset();
}

gboolean Window::on_take_frame(gpointer self) {
  auto* window = static_cast<Window*>(self);
  // The engine renders a frame only once the last one was drawn; drawing
  // the view onto one pixel nobody sees takes it as a window on the screen would.
  gtk_widget_draw(GTK_WIDGET(window->web_view_), window->frame_target_.get());
  return G_SOURCE_CONTINUE;
}

void Window::when_painted(std::chrono::milliseconds limit, std::function<void()> painted,
                          bool keep_frame) {
  if (!web_view_) return;
  std::erase_if(paint_waits_, [](const auto& wait) { return !wait->pending(); });
  auto wait = std::make_shared<PaintWait>();
  wait->painted = std::move(painted);
  if (keep_frame) wait->keep_frame_of = this;
  paint_waits_.push_back(wait);

  wait->limit = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
      [](gpointer data) -> gboolean {
        auto& timed_out = *static_cast<std::shared_ptr<PaintWait>*>(data);
        timed_out->limit = 0;
        timed_out->end(true);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<PaintWait>(wait),
      [](gpointer data) { delete static_cast<std::shared_ptr<PaintWait>*>(data); });

  webkit_web_view_call_async_javascript_function(
      web_view_, kAfterThreeFrames, -1, nullptr, kPaintWaitWorld, nullptr, wait->cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<PaintWait>> answered(
            static_cast<std::shared_ptr<PaintWait>*>(data));
        GError* raw_error = nullptr;
        GObjectPtr<JSCValue> value =
            GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &raw_error));
        const GErrorPtr error(raw_error);
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        // A page whose scripts failed has nothing better to wait for: the
        // limit is there for a page that never answers at all.
        if ((*answered)->keep_frame_of) return keep_painted_frame(std::move(*answered));
        (*answered)->end(true);
      },
      new std::shared_ptr<PaintWait>(wait));
}

void Window::keep_painted_frame(std::shared_ptr<PaintWait> wait) {
  // The engine's own picture of the page: what the view draws comes from the
  // engine only while the view is on the screen.
  WebKitWebView* view = wait->keep_frame_of->web_view_;
  GCancellable* cancellable = wait->cancellable.get();
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<PaintWait>> answered(
            static_cast<std::shared_ptr<PaintWait>*>(data));
        GError* raw_error = nullptr;
        UniqueHandle<cairo_surface_t, cairo_surface_destroy> kept(
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
        const GErrorPtr error(raw_error);
        PaintWait& ended = **answered;
        // Cancelled also when the window went: nothing of it may be touched.
        if (g_cancellable_is_cancelled(ended.cancellable.get())) return;
        // A window shown meanwhile (from the tray) has no map ahead to cover:
        // the picture would only be held until its next hide.
        if (kept && cairo_surface_get_type(kept.get()) == CAIRO_SURFACE_TYPE_IMAGE &&
            !ended.keep_frame_of->is_visible())
          ended.keep_frame_of->cover_image_ = std::move(kept);
        ended.end(true);
      },
      new std::shared_ptr<PaintWait>(std::move(wait)));
}

void Window::end_paint_waits() {
  stop_painting_hidden();
  uncover();
  for (auto& wait : paint_waits_) wait->end(false);
  paint_waits_.clear();
}

}  // namespace nelv::platform
