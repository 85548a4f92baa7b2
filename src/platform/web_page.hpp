#pragma once
// The page a window shows: one web view, its loads and what caused them, their
// failures, the death of the engine's process behind it, the page's command
// and data channels, scripts run in it, and waits for it to paint. Lives on
// the GUI thread only, inside its window, which owns the view's widget.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure_page.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/logic/c_handle.hpp"
#include "platform/logic/signal.hpp"
#include "platform/window_options.hpp"

namespace nelv::platform {

enum class PageLoad { started, finished };

// A step of a load of the page. WebKit's failure page, shown in place of a
// page it could not load, is no load of its own: its load is told as the
// failure of the page it stands for.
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

using PageImage = UniqueHandle<cairo_surface_t, cairo_surface_destroy>;

class WebPage {
 public:
  using LoadListener = Signal<WebPage&, const PageLoadEvent&>::Listener;
  using WebProcessListener = Signal<WebPage&, WebProcessEnd>::Listener;
  // Told whether the page makes a sound, each time that changes.
  using AudioListener = Signal<WebPage&, bool>::Listener;
  // Answers a command the page posted to the command channel.
  using CommandHandler = std::function<void(WebPage&, JSCValue*, WebKitScriptMessageReply*)>;
  // Receives a text sent through the page's data channel.
  using DataHandler = std::function<void(WebPage&, const std::string&)>;
  // Decides on a page's request for a new window; the page never opens a
  // second web view, whatever the handler does.
  using NewWindowHandler = std::function<void(WebPage&, const NewWindowRequest&)>;

  // The view for the page of `options`, put into `frame` (and loaded now
  // unless it is to load later). `related_view`, when given, is the view
  // whose web process this one shares.
  WebPage(GtkContainer* frame, const WindowOptions& options, WebKitWebContext* web_context,
          WebKitWebView* related_view);
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;
  ~WebPage();

  // The label of the window the page is in.
  const std::string& label() const { return label_; }
  // The view's widget, for the window to hold; null once the window is gone.
  WebKitWebView* web_view() const { return web_view_; }
  // The window is gone, and its view with it: every wait ends untold and
  // nothing more is heard of the view.
  void detach();

  // Hands the body of a function to the view's main frame, in the page's
  // world, with each of `arguments` as a string variable of its name, without
  // waiting for it to run.
  void call_function(const std::string& body, const std::map<std::string, std::string>& arguments);
  void load(const std::string& url);
  // The page's zoom, 1 for its own size: it scales text and images alike and
  // lays the page out anew, as a browser's zoom does. The view keeps it
  // across loads and across a new engine process.
  void set_zoom(double factor);
  // Loads the current page again; after a failure, the page that failed.
  // `cause` is told to the load listeners of the load it starts.
  void reload(LoadCause cause);
  // The cause of the load under way or last finished.
  LoadCause load_cause() const { return load_cause_; }
  // Loads the page held back by WindowOptions::load_later; later calls do nothing.
  void load_deferred();
  // Ends the engine's process behind the page, and with it every page that
  // shares it, without telling the web-process listeners: the page is blank
  // until it is loaded again, which starts a fresh process.
  void end_web_process();
  // Whether the page makes a sound now: the engine's own account, whatever
  // the page declares.
  bool is_playing_audio() const;
  // The address of the document shown now: set when a load commits, so it
  // never names a page that is still only being requested.
  const std::string& document_uri() const { return document_uri_; }

  // Calls `painted` once the page shown now has rendered: after three of its
  // animation frames, or after `limit` if it runs none (a page without
  // scripts, a view nothing paints). Never after the window is gone.
  void when_painted(std::chrono::milliseconds limit, std::function<void()> painted);
  // Has the engine render a picture of the page at the view's size and hands
  // it to `taken`, once: empty when the engine gave none or `limit` came
  // first. Never after the window is gone.
  void take_picture(std::chrono::milliseconds limit, std::function<void(PageImage)> taken);

  // Every load's steps, by the rule of Signal.
  void add_load_listener(LoadListener listener) { loads_.connect(std::move(listener)); }
  // Called when the engine's process behind the page ends unasked for.
  void add_web_process_listener(WebProcessListener listener) {
    web_process_ends_.connect(std::move(listener));
  }
  void add_audio_listener(AudioListener listener) { audio_changes_.connect(std::move(listener)); }
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
  void set_data_handler(DataHandler handler) { data_handler_ = std::move(handler); }
  void set_new_window_handler(NewWindowHandler handler) {
    new_window_handler_ = std::move(handler);
  }

 private:
  struct PaintWait;
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const gchar* uri, GError* error,
                                 gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static void on_playing_audio(WebKitWebView*, GParamSpec*, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_command(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_data(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer self);
  std::shared_ptr<PaintWait> add_paint_wait(std::chrono::milliseconds limit,
                                            std::function<void()> painted);

  std::string label_;
  WebKitWebView* web_view_ = nullptr;  // owned by the window
  Signal<WebPage&, const PageLoadEvent&> loads_;
  Signal<WebPage&, WebProcessEnd> web_process_ends_;
  Signal<WebPage&, bool> audio_changes_;
  CommandHandler command_handler_;
  DataHandler data_handler_;
  NewWindowHandler new_window_handler_;
  // The cause reload() gives the next load to start, and that load's.
  LoadCause next_load_cause_ = LoadCause::user;
  LoadCause load_cause_ = LoadCause::user;
  std::size_t data_max_bytes_ = 0;
  std::string document_uri_;
  std::string deferred_url_;
  // WebKit's failure page is not a page load of its own to the listeners.
  FailurePageTracker failure_page_;
  // The load under way failed: told when it has finished.
  std::optional<PageLoadEvent> failure_;
  // Off the screen until the first document commits: see WindowOptions.
  bool held_until_commit_ = false;
  std::vector<std::shared_ptr<PaintWait>> paint_waits_;
  std::vector<SignalConnection> connections_;
};

}  // namespace nelv::platform
