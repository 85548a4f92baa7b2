#include "platform/application.hpp"

#include <glib-unix.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/asset_scheme.hpp"
#include "platform/diagnostics.hpp"
#include "platform/logic/executable_path.hpp"
#include "platform/logic/render_device.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context_memory.hpp"
#include "platform/windowing.hpp"

extern char** environ;

namespace nelv::platform {
namespace {

GObjectPtr<GdkPixbuf> pixbuf_from(const RgbaImage& image) {
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) return {};
  const GBytesPtr bytes(g_bytes_new_static(image.pixels.data(), image.pixels.size()));
  return GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4));
}

// The web-process module's directory, next to the executable itself (not the
// AppImage file it may run from).
std::string web_process_module_directory() {
  const auto executable = running_executable_path();
  if (!executable) return {};
  return (executable->parent_path() / NELV_WEB_PROCESS_MODULE_DIR).native();
}

void centre_on_primary_monitor(GtkWindow* window, Size size) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return;  // the window manager places the window
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const Point corner = centre_in_work_area({area.x, area.y, area.width, area.height}, scale, size);
  // GTK positions windows in logical pixels.
  gtk_window_move(window, corner.x / scale, corner.y / scale);
}

// Hands the window system's reports that are still queued to the windows:
// an exit often follows the user's last move or resize closely (a logout, a
// quit from the tray), and the services must see the windows as they are.
void handle_pending_window_events() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  gdk_display_sync(display);
  while (GdkEvent* event = gdk_display_get_event(display)) {
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

gboolean on_exit_signal(gpointer app) {
  static_cast<App*>(app)->exit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::string asset_url(std::string_view path) {
  std::string url(kAssetScheme);
  url += "://localhost/";
  url += path;
  return url;
}

App::App(Context context, std::vector<Service*> services, std::vector<std::string> args)
    : context_(std::move(context)),
      services_(std::move(services)),
      args_(std::move(args)),
      restart_path_(
          program_file(std::getenv("APPIMAGE")).value_or(std::filesystem::path()).native()) {
  icon_ = pixbuf_from(context_.default_window_icon);
  if (icon_) gtk_window_set_default_icon(icon_.get());
}

WebKitWebContext* App::web_context() {
  // Made with the first page rather than at start: starting the engine takes
  // a good part of the start, and a window with a colour of its own is on the
  // screen before it.
  if (!web_context_) {
    web_context_ = make_web_context(context_.web_process_footprint_record);
    if (!context_.web_processes_on_session_bus)
      webkit_web_context_set_web_extensions_directory(web_context_.get(),
                                                      web_process_module_directory().c_str());
    register_asset_scheme(web_context_.get(), context_.assets);
  }
  return web_context_.get();
}

App::~App() {
  trays_.clear();
  windows_.clear();
  early_frames_.clear();
}

std::unique_ptr<Window> App::make_frame(const WindowOptions& options) {
  auto window = std::make_unique<Window>(options, icon_.get());
  if (options.centre) centre_on_primary_monitor(window->native(), options.inner_size);
  if (options.visible) window->show_frame();
  return window;
}

void App::show_frame_early(const WindowOptions& options) {
  if (windows_.contains(options.label) || early_frames_.contains(options.label)) return;
  early_frames_.emplace(options.label, make_frame(options));
}

std::expected<WindowHandle, std::string> App::create_window(const WindowOptions& options) {
  if (windows_.contains(options.label))
    return std::unexpected("a window labelled `" + options.label + "` already exists");
  WindowOptions resolved = options;
  if (options.url_is_app_path) resolved.url = asset_url(options.url);
  WebKitWebView* related_view = nullptr;
  if (!options.shares_process_with.empty()) {
    Window* related = find_window(options.shares_process_with);
    if (!related)
      return std::unexpected("no window labelled `" + options.shares_process_with + "`");
    related_view = related->page().web_view();
  }
  std::unique_ptr<Window> window;
  if (auto early = early_frames_.extract(options.label)) {
    window = std::move(early.mapped());
  } else {
    window = make_frame(options);
  }
  window->add_page(resolved, web_context(), related_view);
  window->set_destroy_handler([this](Window& destroyed) { windows_.erase(destroyed.label()); });
  window->page().set_command_handler(
      [this](WebPage& caller, JSCValue* message, WebKitScriptMessageReply* reply) {
        commands_.handle(caller, message, reply);
      });
  for (auto* service : services_) service->window_created(*window);
  if (options.visible) {
    window->show();
    // The map request goes to the X server now rather than when the caller
    // returns to the loop, so the window manager maps the window while the
    // caller goes on (a window already shown by its frame sends nothing).
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  } else {
    // A hidden window gets its native window now, so showing it later is fast
    // and it exists for the window manager and other clients from the start.
    gtk_widget_realize(GTK_WIDGET(window->native()));
  }
  WindowHandle handle(*window);
  windows_.emplace(options.label, std::move(window));
  return handle;
}

Window* App::find_window(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

std::optional<WindowHandle> App::window(std::string_view label) {
  Window* window = find_window(label);
  if (!window) return std::nullopt;
  return WindowHandle(*window);
}

std::vector<std::string> App::window_labels() const {
  std::vector<std::string> labels;
  labels.reserve(windows_.size());
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

std::expected<void, std::string> App::add_tray(Menu menu, Menu::Handler on_menu_event,
                                               Tray::EventHandler on_tray_event,
                                               std::string middle_click_item) {
  auto tray = Tray::create(icon_.get(), std::move(menu), std::move(on_menu_event),
                           std::move(on_tray_event), std::move(middle_click_item));
  if (!tray) return std::unexpected(tray.error());
  trays_.push_back(std::move(*tray));
  return {};
}

bool App::has_tray_host() const {
  return std::ranges::any_of(trays_, [](const auto& tray) { return tray->has_host(); });
}

std::expected<void, std::string> App::start_services() {
  for (auto* service : services_)
    if (auto started = service->start(*this); !started)
      return std::unexpected(std::string(service->name()) + ": " + started.error());
  return {};
}

void App::run_exit_hooks() {
  handle_pending_window_events();
  for (auto* service : services_) service->exit(*this);
}

void App::quit(int code) {
  exit_code_ = code;
  if (loop_) g_main_loop_quit(loop_.get());
}

void App::exit(int code) {
  post([this, code] {
    if (exiting_) return;
    exiting_ = true;
    run_exit_hooks();
    quit(code);
  });
}

void App::restart(RestartFailed on_failure) {
  post([this, on_failure = std::move(on_failure)] {
    if (exiting_) return;
    exiting_ = true;
    // The services let go of what the new program takes over (the bus names,
    // the key grabs) before it starts, or it would hand itself back to us.
    run_exit_hooks();
    std::vector<char*> argv;
    argv.push_back(restart_path_.data());
    for (auto& arg : args_) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    give_standard_streams(actions);
    pid_t child = 0;
    const int failed =
        posix_spawn(&child, restart_path_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (!failed) {
      quit(0);
      return;
    }
    // Ending now would leave the user with nothing running: this program goes
    // on instead, and the state its services saved on the way out is only a
    // little early.
    const std::string reason = restart_path_ + ": " + std::strerror(failed);
    for (auto* service : services_) service->exit_abandoned(*this);
    exiting_ = false;
    if (on_failure) on_failure(reason);
  });
}

// WebKit's memory pressure monitor (UIProcess/linux/MemoryPressureMonitor.cpp)
// is a thread of this process that wakes every one to five seconds for as
// long as the process runs, to read the system's memory figures: most of an
// idle shell's wake-ups (bench/README.md, "Idle"). The engine has no setting
// for it, only this variable, and no upstream report asks for one that waits
// on the kernel's pressure notifications instead of polling. Remove this
// once the engine's monitor no longer polls while the system has memory to
// spare, measured with bench/run_startup.sh (its `floor` and `floor-nopressure`
// programs).
namespace {
namespace memory_pressure_monitor_workaround {

// The same switch also stops each web process's own check of its
// footprint, which the shell's memory-pressure settings need: it stays on
// where those apply (web_context_memory.hpp). A value the user set wins.
void turn_off_unless_needed(const std::filesystem::path& footprint_record) {
  if (!memory_pressure_settings_apply(footprint_record))
    g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
}

}  // namespace memory_pressure_monitor_workaround
}  // namespace

int App::run_loop() {
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  g_unix_signal_add(SIGTERM, on_exit_signal, this);
  g_unix_signal_add(SIGINT, on_exit_signal, this);
  g_unix_signal_add(SIGHUP, on_exit_signal, this);
  g_main_loop_run(loop_.get());
  return exit_code_;
}

std::expected<int, RunError> AppBuilder::run(Context context, int argc, char** argv) {
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  memory_pressure_monitor_workaround::turn_off_unless_needed(context.web_process_footprint_record);
  draw_on_processor_without_gpu();
  choose_windowing_backend();
  // Desktops find a window's desktop entry, icon and task-bar group by its
  // application id (Wayland) or WM_CLASS name (X11), which GTK takes from the
  // program name: the executable's, unless it is set first.
  if (!context.desktop_id.empty()) g_set_prgname(context.desktop_id.c_str());
  if (!gtk_init_check(&argc, &argv))
    return std::unexpected(RunError{RunError::Stage::start, "failed to initialize GTK"});
  mark_gui_thread();
  if (!context.product_name.empty()) gdk_set_program_class(context.product_name.c_str());

  App app(std::move(context), std::move(services_), std::move(args));
  if (auto started = app.start_services(); !started)
    return std::unexpected(RunError{RunError::Stage::start, started.error()});

  std::optional<RunError> setup_error;
  struct Ready {
    App* app;
    Setup* setup;
    std::optional<RunError>* error;
  } ready{&app, &setup_, &setup_error};
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* state = static_cast<Ready*>(data);
        if (*state->setup) {
          if (auto done = (*state->setup)(*state->app); !done) {
            *state->error = RunError{RunError::Stage::setup, done.error()};
            state->app->quit(101);
          }
        }
        return G_SOURCE_REMOVE;
      },
      &ready, nullptr);

  const int code = app.run_loop();
  if (setup_error) return std::unexpected(*setup_error);
  return code;
}

}  // namespace nelv::platform
