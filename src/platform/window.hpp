#pragma once
// A native window, the frame around one page: its geometry, visibility and
// keep-above, and the picture it may show at its map. Lives on the GUI thread
// only; work from other threads is posted there.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "platform/logic/c_handle.hpp"
#include "platform/logic/geometry.hpp"
#include "platform/logic/signal.hpp"
#include "platform/web_page.hpp"
#include "platform/window_options.hpp"

namespace nelv::platform {

class Window {
 public:
  // Returns true to prevent the close.
  using CloseRequestHandler = std::function<bool(Window&)>;
  using WindowListener = Signal<Window&>::Listener;
  using VisibilityListener = Signal<Window&, bool>::Listener;

  // The native window alone; its page comes with add_page().
  Window(const WindowOptions& options, GdkPixbuf* icon);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  const std::string& label() const { return label_; }

  // The window's page, once (see WebPage). `related_view`, when given, is
  // the view whose web process this one shares.
  void add_page(const WindowOptions& options, WebKitWebContext* web_context,
                WebKitWebView* related_view);
  // Once add_page() has made it.
  WebPage& page() const { return *page_; }
  // Shows a window that has a colour of its own before its page exists: the
  // web engine takes a while to start, and the window shows its colour until
  // the page paints over it. Windows without one wait for show().
  void show_frame();
  void show();
  void hide();
  void set_focus();
  // A close request, which goes through the close handling like the WM's.
  void close();
  bool is_visible() const;
  bool is_maximized() const;
  bool is_minimized() const;
  // Whether the window is the one the user works in: it has the keyboard.
  bool is_active() const;
  // The window's X11 id, for desktop services that name a window by it; 0
  // when it is not mapped on an X server (native Wayland, or not yet shown).
  unsigned long x11_id() const;
  // Whether the user may change the window's size (and so maximise it).
  bool is_resizable() const { return resizable_; }
  // Minimises the window where hiding it would lose it (nothing on the
  // desktop to bring a hidden window back). Until the window is restored it
  // counts as closed: present() restores it.
  void minimize_for_close();
  bool is_minimized_for_close() const { return minimized_for_close_; }
  // Shows the window and gives it the focus; restores it when it was
  // minimised for a close. A window the user minimised stays so.
  void present();
  // False where the windowing system keeps a window's place from its client
  // (native Wayland): outer_position() then reads (0, 0) whatever it is.
  bool reports_position() const;
  Point outer_position() const;
  Size inner_size() const;
  void move(Point position);
  void resize(Size size);
  void maximize();
  // Logical pixels times this are the display's physical pixels.
  int scale_factor() const;
  // The display's monitors, in physical pixels.
  std::vector<Rect> available_monitors() const;
  // Hands an address to the user's default browser.
  std::expected<void, std::string> open_in_browser(const std::string& uri) const;
  // For a hidden window: has the engine render a picture of the page at the
  // window's size and calls `ready` once it is there (or after `limit`). The
  // window shows it from its next map until its view, now on the screen, has
  // painted: the engine renders nothing for a view off the screen and starts
  // over when it comes on, and the window would be empty meanwhile.
  void take_first_frame(std::chrono::milliseconds limit, std::function<void()> ready);

  // Listeners of every kind are told in the order they were added, by the
  // rule of Signal.
  void set_close_request_handler(CloseRequestHandler handler) {
    close_request_handler_ = std::move(handler);
  }
  // Called after moves, resizes and state changes; for services that follow geometry.
  void add_geometry_listener(WindowListener listener) {
    geometry_changes_.connect(std::move(listener));
  }
  // Called before the close request handler.
  void add_close_request_listener(WindowListener listener) {
    close_requests_.connect(std::move(listener));
  }
  // Called before show() shows a hidden window and before hide() hides a
  // visible one, while the window still has the state it is leaving.
  void add_show_listener(WindowListener listener) { showing_.connect(std::move(listener)); }
  void add_hide_listener(WindowListener listener) { hiding_.connect(std::move(listener)); }
  // Called with the new visibility once the window has been shown or hidden,
  // whoever showed or hid it.
  void add_visibility_listener(VisibilityListener listener) {
    visibility_changes_.connect(std::move(listener));
  }
  // Called once, when the native window is destroyed.
  void set_destroy_handler(std::function<void(Window&)> handler) {
    destroy_handler_ = std::move(handler);
  }

  GtkWindow* native() const { return window_; }

 private:
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static void on_visible_changed(GObject*, GParamSpec*, gpointer self);
  void cover_with_picture();
  void uncover();
  static gboolean on_draw_cover(GtkWidget*, cairo_t* context, gpointer self);
  static gboolean on_map_covered(GtkWidget*, GdkEvent*, gpointer self);

  std::string label_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  std::unique_ptr<WebPage> page_;
  CloseRequestHandler close_request_handler_;
  Signal<Window&> geometry_changes_;
  Signal<Window&> close_requests_;
  Signal<Window&> showing_;
  Signal<Window&> hiding_;
  Signal<Window&, bool> visibility_changes_;
  std::function<void(Window&)> destroy_handler_;
  std::optional<Rgb> background_;
  // The engine's picture of the page taken while hidden, shown from the
  // window's map until the view, now on the screen, has painted.
  PageImage cover_image_;
  unsigned long cover_pixmap_ = 0;  // an X Pixmap of it, the window's background
  gulong cover_draw_ = 0;
  gulong cover_map_ = 0;
  bool maximize_at_map_ = false;
  bool minimized_for_close_ = false;
  bool resizable_ = true;  // asked while unmapped: the toolkit does it at the map
  std::vector<SignalConnection> connections_;
  // Expires as the object's destruction begins: a handler that emits
  // listeners, which may destroy it, tells from it whether it may go on, and
  // a WindowHandle whether its window is still there.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);

  friend class WindowHandle;
};

}  // namespace nelv::platform
