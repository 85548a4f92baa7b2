// A window's page painting before the window is on the screen.
#include <cairo.h>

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

void Window::when_painted(std::chrono::milliseconds limit, std::function<void()> painted) {
  if (!web_view_) return;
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
        (*answered)->end(true);
      },
      new std::shared_ptr<PaintWait>(wait));
}

void Window::end_paint_waits() {
  stop_painting_hidden();
  for (auto& wait : paint_waits_) wait->end(false);
  paint_waits_.clear();
}

}  // namespace nelv::platform
