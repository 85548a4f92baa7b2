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

}  // namespace

Tray::Tray(std::unique_ptr<TrayIconFile> icon, Menu menu, EventHandler on_tray_event)
    : icon_(std::move(icon)), menu_(std::move(menu)), on_tray_event_(std::move(on_tray_event)) {}

Tray::~Tray() = default;

std::expected<std::unique_ptr<Tray>, std::string> Tray::create(GdkPixbuf* icon, Menu menu,
                                                               Menu::Handler on_menu_event,
                                                               EventHandler on_tray_event) {
  auto library = load_appindicator();
  if (!library) return std::unexpected(library.error());
  auto icon_file = TrayIconFile::write(icon);
  if (!icon_file) return std::unexpected(icon_file.error());

  menu.set_handler(std::move(on_menu_event));
  std::unique_ptr<Tray> tray(
      new Tray(std::move(*icon_file), std::move(menu), std::move(on_tray_event)));

  // The indicator asks for the session bus and for the panel's watcher at the
  // same time; when the watcher's answer comes first it never registers and
  // the icon never shows. With the bus already open, its own request wins.
  // Without a session bus there is no panel to show the icon: the shell still
  // runs, reachable through its windows and shortcuts.
  GError* raw_error = nullptr;
  tray->session_bus_ =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr bus_error(raw_error);

  // Hosts take an absolute file name as the icon; the directory is given as
  // the icon theme path too, for hosts that look names up there.
  tray->indicator_ = GObjectPtr<GObject>::adopt(library->new_with_path(
      generated_id().c_str(), tray->icon_->path().c_str(), AppIndicatorLibrary::application_status,
      tray->icon_->directory().c_str()));
  if (!tray->indicator_) return std::unexpected("the tray indicator could not be created");
  library->set_menu(tray->indicator_.get(), tray->menu_.native());
  library->set_status(tray->indicator_.get(), AppIndicatorLibrary::active);
  return tray;
}

}  // namespace nelv::platform
