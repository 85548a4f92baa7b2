// A window that appears with its page already on it.
#include <X11/Xlib.h>
#include <cairo.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/page_scripts.hpp"
#include "platform/window.hpp"

namespace nelv::platform {
namespace {

// How long a window shown with its hidden frame waits for the view to paint
// again before the view is drawn as it is.
constexpr std::chrono::milliseconds kCoverLimit{500};

// The page's colour in its picture: the bottom right corner, below and beside
// any content.
Rgb corner_colour(cairo_surface_t* image) {
  cairo_surface_flush(image);
  const int stride = cairo_image_surface_get_stride(image);
  const auto* row =
      cairo_image_surface_get_data(image) +
      static_cast<std::ptrdiff_t>(stride) * (cairo_image_surface_get_height(image) - 1);
  std::uint32_t pixel = 0;
  std::memcpy(
      &pixel,
      row + static_cast<std::ptrdiff_t>(sizeof pixel) * (cairo_image_surface_get_width(image) - 1),
      sizeof pixel);
  return Rgb{static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
             static_cast<std::uint8_t>(pixel)};
}

// A script world of its own, out of the page's reach.
constexpr const char* kPaintWaitWorld = "nelv-paint-wait";

}  // namespace

struct Window::PaintWait {
  std::function<void()> painted;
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

void Window::cover_with_picture() {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!cover_image_ || cover_pixmap_) return;
  if (!native || !GDK_IS_X11_WINDOW(native)) {
    cover_image_.reset();
    return;
  }
  const int width = cairo_image_surface_get_width(cover_image_.get());
  const int height = cairo_image_surface_get_height(cover_image_.get());
  // A picture of another size than the window's is of another layout.
  if (width != gdk_window_get_width(native) || height != gdk_window_get_height(native)) {
    cover_image_.reset();
    return;
  }
  // A window maximised at its map grows past the picture, and the X server
  // would tile the picture over the rest: the rest takes the page's colour,
  // as far as the monitor reaches, until the view has painted at the new size.
  int pixmap_width = width;
  int pixmap_height = height;
  if (is_maximized() || maximize_at_map_) {
    GdkRectangle monitor{};
    gdk_monitor_get_geometry(
        gdk_display_get_monitor_at_window(gdk_window_get_display(native), native), &monitor);
    const int scale = gdk_window_get_scale_factor(native);
    pixmap_width = std::max(width, monitor.width * scale);
    pixmap_height = std::max(height, monitor.height * scale);
  }
  Display* display = GDK_WINDOW_XDISPLAY(native);
  Visual* visual = GDK_VISUAL_XVISUAL(gdk_window_get_visual(native));
  const int depth = gdk_visual_get_depth(gdk_window_get_visual(native));
  cairo_surface_flush(cover_image_.get());
  // The picture's pixels go to the X server as they are, in the order of the
  // requests that follow: the map cannot overtake them, and nothing here
  // waits for the server.
  XImage image{};
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(cover_image_.get()));
  image.byte_order = G_BYTE_ORDER == G_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = 32;
  image.depth = depth;
  image.bytes_per_line = cairo_image_surface_get_stride(cover_image_.get());
  image.bits_per_pixel = 32;
  image.red_mask = visual->red_mask;
  image.green_mask = visual->green_mask;
  image.blue_mask = visual->blue_mask;
  // The engine's pixels are 32-bit xRGB: a display of another kind would
  // need them converted, and is left without the picture.
  if ((depth != 24 && depth != 32) || visual->red_mask != 0xff0000 ||
      visual->green_mask != 0xff00 || visual->blue_mask != 0xff || !XInitImage(&image)) {
    cover_image_.reset();
    return;
  }
  const ::Window xid = GDK_WINDOW_XID(native);
  cover_pixmap_ = XCreatePixmap(display, xid, static_cast<unsigned>(pixmap_width),
                                static_cast<unsigned>(pixmap_height), static_cast<unsigned>(depth));
  GC context = XCreateGC(display, cover_pixmap_, 0, nullptr);
  if (pixmap_width != width || pixmap_height != height) {
    const Rgb colour = corner_colour(cover_image_.get());
    const unsigned long opaque = depth == 32 ? 0xff000000UL : 0;
    XSetForeground(display, context,
                   opaque | (static_cast<unsigned long>(colour.red) << 16) |
                       (static_cast<unsigned long>(colour.green) << 8) | colour.blue);
    XFillRectangle(display, cover_pixmap_, context, 0, 0, static_cast<unsigned>(pixmap_width),
                   static_cast<unsigned>(pixmap_height));
  }
  XPutImage(display, cover_pixmap_, context, &image, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFreeGC(display, context);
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
  cairo_surface_t* image = static_cast<Window*>(self)->cover_image_.get();
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  // Grown at the map (maximised), the window shows the picture on the page's
  // colour until the view has painted at the new size: the view has nothing
  // at that size before, and the toolkit's theme would show instead.
  if (gtk_widget_get_allocated_width(widget) > width ||
      gtk_widget_get_allocated_height(widget) > height) {
    const Rgb colour = corner_colour(image);
    cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
    cairo_paint(context);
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

std::shared_ptr<Window::PaintWait> Window::add_paint_wait(std::chrono::milliseconds limit,
                                                          std::function<void()> painted) {
  std::erase_if(paint_waits_, [](const auto& wait) { return !wait->pending(); });
  auto wait = std::make_shared<PaintWait>();
  wait->painted = std::move(painted);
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
  return wait;
}

void Window::when_painted(std::chrono::milliseconds limit, std::function<void()> painted) {
  if (!web_view_) return;
  auto wait = add_paint_wait(limit, std::move(painted));
  webkit_web_view_call_async_javascript_function(
      web_view_, kAfterThreeFramesScript.data(),
      static_cast<gssize>(kAfterThreeFramesScript.size()), nullptr, kPaintWaitWorld, nullptr,
      wait->cancellable.get(),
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
        (*answered)->end(true);
      },
      new std::shared_ptr<PaintWait>(wait));
}

void Window::take_first_frame(std::chrono::milliseconds limit, std::function<void()> ready) {
  if (!web_view_) return;
  // Realized, the window lays out its view, and the page takes the size it
  // will be shown at before the engine renders it.
  gtk_widget_realize(GTK_WIDGET(window_));
  auto wait = add_paint_wait(limit, std::move(ready));
  GCancellable* cancellable = wait->cancellable.get();
  struct Taking {
    std::shared_ptr<PaintWait> wait;
    Window* window;
  };
  webkit_web_view_get_snapshot(
      web_view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Taking> taking(static_cast<Taking*>(data));
        GError* raw_error = nullptr;
        UniqueHandle<cairo_surface_t, cairo_surface_destroy> kept(
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
        const GErrorPtr error(raw_error);
        // Cancelled also when the window went: nothing of it may be touched.
        if (g_cancellable_is_cancelled(taking->wait->cancellable.get())) return;
        // A window shown meanwhile (from the tray) has no map ahead to cover:
        // the picture would only be held until its next hide.
        if (kept && cairo_surface_get_type(kept.get()) == CAIRO_SURFACE_TYPE_IMAGE &&
            !taking->window->is_visible())
          taking->window->cover_image_ = std::move(kept);
        taking->wait->end(true);
      },
      new Taking{std::move(wait), this});
}

void Window::end_paint_waits() {
  uncover();
  for (auto& wait : paint_waits_) wait->end(false);
  paint_waits_.clear();
}

}  // namespace nelv::platform
