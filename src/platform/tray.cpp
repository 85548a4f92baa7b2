#include "platform/tray.hpp"

#include <atomic>

namespace nelv::platform {
namespace {

// Indicators need an id; the application gives none, so one is made up from
// the program name and a count.
std::string generated_id() {
  static std::atomic<int> count = 0;
  const char* program = g_get_prgname();
  return std::string(program ? program : "app") + "-tray-" + std::to_string(++count);
}

constexpr const char* kPanelWatcher = "org.kde.StatusNotifierWatcher";
constexpr guint kFirstRegistrationCheckMs = 500;
constexpr int kRegistrationAttempts = 6;

}  // namespace

Tray::Tray(AppIndicatorLibrary library, std::unique_ptr<TrayIconFile> icon, Menu menu,
           EventHandler on_tray_event, std::string middle_click_item)
    : library_(library),
      icon_(std::move(icon)),
      menu_(std::move(menu)),
      on_tray_event_(std::move(on_tray_event)),
      middle_click_item_(std::move(middle_click_item)) {}

Tray::~Tray() {
  if (panel_watch_) g_bus_unwatch_name(panel_watch_);
  if (registration_check_) g_source_remove(registration_check_);
  drop_indicator();
}

void Tray::drop_indicator() {
  if (indicator_ && scroll_handler_) g_signal_handler_disconnect(indicator_.get(), scroll_handler_);
  scroll_handler_ = 0;
  indicator_ = {};
}

// The library reports the panel's Scroll(delta, orientation) as a distance
// and a direction; only the vertical wheel means anything here.
void Tray::on_scroll(GObject*, gint delta, guint direction, gpointer tray) {
  auto* self = static_cast<Tray*>(tray);
  if (!self->on_tray_event_ || (direction != GDK_SCROLL_UP && direction != GDK_SCROLL_DOWN)) return;
  TrayEvent event;
  event.kind = TrayEvent::Kind::scroll;
  event.scroll_up = direction == GDK_SCROLL_UP;
  event.scroll_distance = delta;
  self->on_tray_event_(event);
}

// The indicator library can lose its one attempt to register with the panel
// when the panel's answer overtakes its own setup; the icon then never shows
// although the panel is there, and nothing the library offers makes it try
// again. So while a panel is on the bus the indicator is checked a few times
// at growing intervals, and one that has not connected is replaced by a new
// one. Without a panel nothing is scheduled: an idle shell stays idle.
void Tray::watch_panel() {
  if (!session_bus_) return;
  panel_watch_ = g_bus_watch_name_on_connection(
      session_bus_.get(), kPanelWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer tray) {
        auto* self = static_cast<Tray*>(tray);
        self->host_present_ = true;
        self->registration_attempts_ = 0;
        self->check_registration_soon();
      },
      [](GDBusConnection*, const gchar*, gpointer tray) {
        auto* self = static_cast<Tray*>(tray);
        self->host_present_ = false;
        if (self->registration_check_) g_source_remove(self->registration_check_);
        self->registration_check_ = 0;
      },
      this, nullptr);
}

void Tray::check_registration_soon() {
  if (registration_check_ || registration_attempts_ >= kRegistrationAttempts) return;
  const guint delay = kFirstRegistrationCheckMs << registration_attempts_;
  registration_check_ = g_timeout_add(delay, check_registration, this);
}

gboolean Tray::check_registration(gpointer tray) {
  auto* self = static_cast<Tray*>(tray);
  self->registration_check_ = 0;
  gboolean connected = FALSE;
  g_object_get(self->indicator_.get(), "connected", &connected, nullptr);
  if (connected) return G_SOURCE_REMOVE;
  ++self->registration_attempts_;
  self->drop_indicator();
  if (self->make_indicator()) self->check_registration_soon();
  return G_SOURCE_REMOVE;
}

std::expected<void, std::string> Tray::make_indicator() {
  // Hosts take an absolute file name as the icon; the directory is given as
  // the icon theme path too, for hosts that look names up there.
  indicator_ = GObjectPtr<GObject>::adopt(
      library_.new_with_path(generated_id().c_str(), icon_->path().c_str(),
                             AppIndicatorLibrary::application_status, icon_->directory().c_str()));
  if (!indicator_) return std::unexpected("the tray indicator could not be created");
  library_.set_menu(indicator_.get(), menu_.native());
  if (GtkWidget* item = menu_.native_item(middle_click_item_);
      item && library_.set_secondary_activate_target)
    library_.set_secondary_activate_target(indicator_.get(), item);
  scroll_handler_ = g_signal_connect(indicator_.get(), "scroll-event", G_CALLBACK(on_scroll), this);
  library_.set_status(indicator_.get(), AppIndicatorLibrary::active);
  return {};
}

std::expected<std::unique_ptr<Tray>, std::string> Tray::create(GdkPixbuf* icon, Menu menu,
                                                               Menu::Handler on_menu_event,
                                                               EventHandler on_tray_event,
                                                               std::string middle_click_item) {
  auto library = load_appindicator();
  if (!library) return std::unexpected(library.error());
  auto icon_file = TrayIconFile::write(icon);
  if (!icon_file) return std::unexpected(icon_file.error());

  menu.set_handler(std::move(on_menu_event));
  std::unique_ptr<Tray> tray(new Tray(*library, std::move(*icon_file), std::move(menu),
                                      std::move(on_tray_event), std::move(middle_click_item)));

  // The indicator asks for the session bus and for the panel's watcher at the
  // same time; when the watcher's answer comes first it never registers and
  // the icon never shows. With the bus already open, its own request wins.
  // Without a session bus there is no panel to show the icon: the shell still
  // runs, reachable through its windows and shortcuts.
  GError* raw_error = nullptr;
  tray->session_bus_ =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr bus_error(raw_error);

  if (auto made = tray->make_indicator(); !made) return std::unexpected(made.error());
  tray->watch_panel();
  return tray;
}

}  // namespace nelv::platform
