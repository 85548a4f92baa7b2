/*
 * Subscribes to GTK's visible property on the native window and hands the handler to the
 * connection, so that each notification passes on the visibility the widget has at that moment.
 */
#include "platform/window_visibility.hpp"

#include <memory>

#include "platform/signal_data.hpp"

namespace nelv::platform {
namespace {

using VisibilityHandler = std::function<void(bool)>;

void on_visible_changed(GObject* widget, GParamSpec*, gpointer data) {
  signal_data<VisibilityHandler>(data)(gtk_widget_get_visible(GTK_WIDGET(widget)));
}

}  // namespace

void watch_visibility(Window& window, std::function<void(bool visible)> handler) {
  // Without a native window the handler is dropped and never runs.
  if (!window.native()) return;
  connect_with_data(window.native(), "notify::visible", G_CALLBACK(on_visible_changed),
                    std::make_shared<VisibilityHandler>(std::move(handler)));
}

}  // namespace nelv::platform
