// Waiting for a page to paint, and taking a picture of it.
#include <utility>

#include "platform/page_scripts.hpp"
#include "platform/web_page.hpp"

namespace nelv::platform {
namespace {

// A script world of its own, out of the page's reach.
constexpr const char* kPaintWaitWorld = "nelv-paint-wait";

}  // namespace

struct WebPage::PaintWait {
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

void WebPage::detach() {
  for (auto& wait : paint_waits_) wait->end(false);
  paint_waits_.clear();
  connections_.clear();
  web_view_ = nullptr;
}

std::shared_ptr<WebPage::PaintWait> WebPage::add_paint_wait(std::chrono::milliseconds limit,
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

void WebPage::when_painted(std::chrono::milliseconds limit, std::function<void()> painted) {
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

void WebPage::take_picture(std::chrono::milliseconds limit, std::function<void(PageImage)> taken) {
  if (!web_view_) return;
  // Told once: with the picture, or with none when the limit comes first.
  auto deliver_picture = std::make_shared<std::function<void(PageImage)>>(std::move(taken));
  struct Taking {
    std::shared_ptr<PaintWait> wait;
    std::shared_ptr<std::function<void(PageImage)>> deliver_picture;
  };
  auto wait = add_paint_wait(limit, [deliver_picture] { (*deliver_picture)(PageImage()); });
  GCancellable* cancellable = wait->cancellable.get();
  webkit_web_view_get_snapshot(
      web_view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Taking> taking(static_cast<Taking*>(data));
        GError* raw_error = nullptr;
        PageImage picture(
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
        const GErrorPtr error(raw_error);
        // Cancelled also when the window went: nothing of it may be touched.
        if (g_cancellable_is_cancelled(taking->wait->cancellable.get())) return;
        if (picture && cairo_surface_get_type(picture.get()) != CAIRO_SURFACE_TYPE_IMAGE)
          picture.reset();
        taking->wait->end(false);
        (*taking->deliver_picture)(std::move(picture));
      },
      new Taking{std::move(wait), std::move(deliver_picture)});
}

}  // namespace nelv::platform
