#pragma once
// A native window holding one web view. Lives on the GUI thread only; other
// threads reach it through a WindowHandle.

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

#include "platform/failure_page.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/logic/c_handle.hpp"
#include "platform/logic/geometry.hpp"
#include "platform/window_options.hpp"

namespace nelv::platform {

enum class PageLoad { started, finished };

// A step of a load of the window's page. WebKit's failure page, shown in
// place of a page it could not load, is no load of its own: its load is told
// as the failure of the page it stands for.
struct PageLoadEvent {
  PageLoad stage = PageLoad::started;  // started: the new document has committed
  // The rest is told when the load has finished.
  bool failed = false;
  std::string uri;           // the page's address; for a failure, the one that failed
  std::string error_domain;  // the failure's GLib error domain name
  int error_code = 0;
};

// Who started a load. The user (or the page itself) expects to see what it
// brings; a load the shell starts on its own (a retry, a recovery) must not
// disturb whatever the user is doing in another window.
enum class LoadCause { user, automatic };

// Why the engine's process behind a page is gone: the page is blank until
// it is loaded again.
enum class WebProcessEnd { crashed, exceeded_memory };

// A page's request for a new window (a link with a target, window.open).
struct NewWindowRequest {
  std::string uri;
  bool user_gesture = false;
};

class Window {
 public:
  using PageLoadListener = std::function<void(Window&, const PageLoadEvent&)>;
  // Returns true to prevent the close.
  using CloseRequestHandler = std::function<bool(Window&)>;
  using GeometryListener = std::function<void(Window&)>;
  // Answers a command the page posted to the command channel.
  using CommandHandler = std::function<void(Window&, JSCValue*, WebKitScriptMessageReply*)>;
  // Receives a text sent through the window's data channel.
  using DataHandler = std::function<void(Window&, const std::string&)>;

  // The native window alone; its page comes with add_page().
  Window(const WindowOptions& options, GdkPixbuf* icon);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  const std::string& label() const { return label_; }

  // The web view and its page, once. `related_view`, when given, is the view
  // whose web process this one shares.
  void add_page(const WindowOptions& options, WebKitWebContext* web_context,
                WebKitWebView* related_view);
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
  // Hands the body of a function to the web view's main frame, in the page's
  // world, with each of `arguments` as a string variable of its name, without
  // waiting for it to run.
  void call_function(const std::string& body, const std::map<std::string, std::string>& arguments);
  void load(const std::string& url);
  // Loads the current page again; after a failure, the page that failed.
  // `cause` is told to the page-load handler of the load it starts.
  void reload(LoadCause cause);
  // The cause of the load under way or last finished.
  LoadCause load_cause() const { return load_cause_; }
  // Ends the engine's process behind the page, and with it every page that
  // shares it, without telling the web-process listeners: the page is blank
  // until it is loaded again, which starts a fresh process.
  void end_web_process();
  // Whether the page makes a sound now: the engine's own account, whatever
  // the page declares.
  bool is_playing_audio() const;
  // Hands an address to the user's default browser.
  std::expected<void, std::string> open_in_browser(const std::string& uri) const;
  // Loads the page held back by WindowOptions::load_later; later calls do nothing.
  void load_deferred();
  // Calls `painted` once the page shown now has rendered: after three of its
  // animation frames, or after `limit` if it runs none (a page without
  // scripts, a view nothing paints). Never after the window is gone.
  void when_painted(std::chrono::milliseconds limit, std::function<void()> painted);
  // For a hidden window: has the engine render a picture of the page at the
  // window's size and calls `ready` once it is there (or after `limit`). The
  // window shows it from its next map until its view, now on the screen, has
  // painted: the engine renders nothing for a view off the screen and starts
  // over when it comes on, and the window would be empty meanwhile.
  void take_first_frame(std::chrono::milliseconds limit, std::function<void()> ready);

  // Every load's steps, to each listener in the order they were added.
  void add_page_load_listener(PageLoadListener listener) {
    page_load_listeners_.push_back(std::move(listener));
  }
  void set_close_request_handler(CloseRequestHandler handler) {
    close_request_handler_ = std::move(handler);
  }
  // Called after moves, resizes and state changes; for services that follow geometry.
  void add_geometry_listener(GeometryListener listener) {
    geometry_listeners_.push_back(std::move(listener));
  }
  void add_close_request_listener(GeometryListener listener) {
    close_request_listeners_.push_back(std::move(listener));
  }
  // Called before a hidden window is shown and before a visible one is
  // hidden, while the window still has the state it is leaving.
  void add_show_listener(GeometryListener listener) {
    show_listeners_.push_back(std::move(listener));
  }
  void add_hide_listener(GeometryListener listener) {
    hide_listeners_.push_back(std::move(listener));
  }
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
  void set_data_handler(DataHandler handler) { data_handler_ = std::move(handler); }
  // Called when the web process of the window's page ends unasked for.
  using WebProcessListener = std::function<void(Window&, WebProcessEnd)>;
  void add_web_process_listener(WebProcessListener listener) {
    web_process_listeners_.push_back(std::move(listener));
  }
  // Called when the page starts or stops making a sound.
  using AudioListener = std::function<void(Window&, bool playing)>;
  void add_audio_listener(AudioListener listener) {
    audio_listeners_.push_back(std::move(listener));
  }
  // Decides on a page's request for a new window; the window never opens a
  // second web view, whatever the handler does.
  using NewWindowHandler = std::function<void(Window&, const NewWindowRequest&)>;
  void set_new_window_handler(NewWindowHandler handler) {
    new_window_handler_ = std::move(handler);
  }
  // Called once, when the native window is destroyed.
  void set_destroy_handler(std::function<void(Window&)> handler) {
    destroy_handler_ = std::move(handler);
  }

  // The address of the document shown now: set when a load commits, so it
  // never names a page that is still only being requested.
  const std::string& document_uri() const { return document_uri_; }

  GtkWindow* native() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const gchar* uri, GError* error,
                                 gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static void on_playing_audio(WebKitWebView*, GParamSpec*, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  void cover_with_picture();
  void uncover();
  struct PaintWait;
  std::shared_ptr<PaintWait> add_paint_wait(std::chrono::milliseconds limit,
                                            std::function<void()> painted);
  static gboolean on_draw_cover(GtkWidget*, cairo_t* context, gpointer self);
  static gboolean on_map_covered(GtkWidget*, GdkEvent*, gpointer self);
  void end_paint_waits();
  static gboolean on_command(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_data(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer self);

  std::string label_;
  GtkWindow* window_ = nullptr;        // owned by GTK's toplevel list until destroyed
  WebKitWebView* web_view_ = nullptr;  // owned by the window
  std::vector<PageLoadListener> page_load_listeners_;
  CloseRequestHandler close_request_handler_;
  std::vector<GeometryListener> geometry_listeners_;
  std::vector<GeometryListener> close_request_listeners_;
  std::vector<GeometryListener> show_listeners_;
  std::vector<GeometryListener> hide_listeners_;
  std::function<void(Window&)> destroy_handler_;
  std::vector<WebProcessListener> web_process_listeners_;
  std::vector<AudioListener> audio_listeners_;
  NewWindowHandler new_window_handler_;
  // The cause reload() gives the next load to start, and that load's.
  LoadCause next_load_cause_ = LoadCause::user;
  LoadCause load_cause_ = LoadCause::user;
  CommandHandler command_handler_;
  DataHandler data_handler_;
  std::size_t data_max_bytes_ = 0;
  std::string document_uri_;
  std::string deferred_url_;
  // WebKit's failure page is not a page load of its own to the listeners.
  FailurePageTracker failure_page_;
  // The load under way failed: told when it has finished.
  std::optional<PageLoadEvent> failure_;
  std::optional<Rgb> background_;
  // Off the screen until the first document commits: see WindowOptions.
  bool page_held_until_commit_ = false;
  // The engine's picture of the page taken while hidden, shown from the
  // window's map until the view, now on the screen, has painted.
  UniqueHandle<cairo_surface_t, cairo_surface_destroy> cover_image_;
  unsigned long cover_pixmap_ = 0;  // an X Pixmap of it, the window's background
  gulong cover_draw_ = 0;
  gulong cover_map_ = 0;
  bool maximize_at_map_ = false;
  bool minimized_for_close_ = false;
  bool resizable_ = true;  // asked while unmapped: the toolkit does it at the map
  std::vector<std::shared_ptr<PaintWait>> paint_waits_;
  std::vector<SignalConnection> connections_;
};

}  // namespace nelv::platform
