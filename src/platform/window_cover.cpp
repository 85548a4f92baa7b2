// A window that appears with its page already on it: a picture of the page
// the window shows from its map (X11) until the view has painted.
//
// The engine pauses a hidden view's rendering and lets its buffers go (WebKit
// bugs 260146, "Do not keep processing frames while the view is unrealized",
// and 265655, "Release unused buffers when the view is hidden"): main, loaded
// while hidden behind the splash, has no frame of its page for the toolkit to
// draw at its map, and an X server shows the window's background, then the
// toolkit's theme, until the web process has rendered again. A Wayland
// compositor shows a window with its first buffer, so nothing is covered
// there. Remove this once the engine keeps a hidden view's last frame to draw
// at its map
// (tests/e2e/test_first_frames.py: main appears with the site painted).
#include <X11/Xlib.h>
#include <cairo.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/window.hpp"

namespace nelv::platform {
namespace x11_first_frame_cover_workaround {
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

}  // namespace
}  // namespace x11_first_frame_cover_workaround

using x11_first_frame_cover_workaround::corner_colour;
using x11_first_frame_cover_workaround::kCoverLimit;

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
  window->page_->when_painted(kCoverLimit, [window] { window->uncover(); });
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

void Window::take_first_frame(std::chrono::milliseconds limit, std::function<void()> ready) {
  if (!page_ || !page_->web_view()) return;
  // Realized, the window lays out its view, and the page takes the size it
  // will be shown at before the engine renders it.
  gtk_widget_realize(GTK_WIDGET(window_));
  page_->take_picture(limit, [this, ready = std::move(ready)](PageImage picture) {
    // A window shown meanwhile (from the tray) has no map ahead to cover:
    // the picture would only be held until its next hide.
    if (picture && !is_visible()) cover_image_ = std::move(picture);
    ready();
  });
}

}  // namespace nelv::platform
