#pragma once
// The application and its builder: an ordered list of services, one setup
// step, the GUI event loop, windows looked up by label, exit and restart.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_channel.hpp"
#include "platform/context.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/menu.hpp"
#include "platform/service.hpp"
#include "platform/tray.hpp"
#include "platform/window.hpp"
#include "platform/window_handle.hpp"
#include "platform/window_options.hpp"

namespace nelv::platform {

// The scheme through which web views load the application's own pages.
inline constexpr std::string_view kAssetScheme = "app";
std::string asset_url(std::string_view path);

class App {
 public:
  App(Context context, std::vector<Service*> services, std::vector<std::string> args);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  const Context& context() const { return context_; }
  // The arguments the process was started with, without the program name.
  const std::vector<std::string>& args() const { return args_; }

  // GUI thread only.
  std::expected<WindowHandle, std::string> create_window(const WindowOptions& options);
  // GUI thread. Puts the native window of a visible window with a colour of
  // its own on the screen now, before its page; create_window() with the same
  // label later gives it its page. A window whose page must share the process
  // of a window made after it is on the screen before that one all the same.
  void show_frame_early(const WindowOptions& options);
  Window* find_window(std::string_view label);

  // GUI thread: a handle when a window of that label exists now.
  std::optional<WindowHandle> window(std::string_view label);
  // GUI thread: the labels of the windows that exist now.
  std::vector<std::string> window_labels() const;

  // GUI thread. Shows the application's tray icon (its default window icon)
  // with `menu`, for the rest of the application's life; a middle click on
  // it activates the item `middle_click_item`.
  std::expected<void, std::string> add_tray(Menu menu, Menu::Handler on_menu_event,
                                            Tray::EventHandler on_tray_event,
                                            std::string middle_click_item = {});
  // GUI thread. Whether a panel shows the tray icon now.
  bool has_tray_host() const;

  // Any thread. Tells every service, then ends the event loop with `code`.
  void exit(int code);
  // Runs on the GUI thread with the reason when a restart could not start the
  // new program; the application then goes on running.
  using RestartFailed = std::function<void(const std::string& reason)>;
  // Any thread. Tells every service, starts the program again with the same
  // arguments (the AppImage file when running from one), then exits with 0.
  // When the program cannot be started, the services take back what they let
  // go and `on_failure` is told instead.
  void restart(RestartFailed on_failure);

 private:
  friend class AppBuilder;
  std::expected<void, std::string> start_services();
  WebKitWebContext* web_context();
  std::unique_ptr<Window> make_frame(const WindowOptions& options);
  void run_exit_hooks();
  void quit(int code);
  int run_loop();

  Context context_;
  std::vector<Service*> services_;
  std::vector<std::string> args_;
  std::string restart_path_;
  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<GdkPixbuf> icon_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  // Shown by show_frame_early(), waiting for create_window().
  std::map<std::string, std::unique_ptr<Window>, std::less<>> early_frames_;
  CommandChannel commands_{*this};
  std::vector<std::unique_ptr<Tray>> trays_;
  bool exiting_ = false;
  int exit_code_ = 0;
  GMainLoopPtr loop_;
};

struct RunError {
  enum class Stage { start, setup } stage;
  std::string message;
};

class AppBuilder {
 public:
  using Setup = std::function<std::expected<void, std::string>(App&)>;

  // `service` belongs to the caller and outlives the run.
  AppBuilder& add_service(Service& service) {
    services_.push_back(&service);
    return *this;
  }
  AppBuilder& setup(Setup setup) {
    setup_ = std::move(setup);
    return *this;
  }
  // Builds the application, starts its services in order, runs the event loop
  // and the setup step once the loop is ready. Returns the requested exit code.
  std::expected<int, RunError> run(Context context, int argc, char** argv);

 private:
  std::vector<Service*> services_;
  Setup setup_;
};

}  // namespace nelv::platform
