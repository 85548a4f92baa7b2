#pragma once
// The AppIndicator library, loaded when the first tray icon is made rather
// than linked: desktops differ in which of the two compatible libraries they
// ship, and a missing one must be an error we report, not a failed start.

#include <gtk/gtk.h>

#include <expected>
#include <span>
#include <string>

namespace nelv::platform {

// The entry points we use, with the types of the libraries' headers.
struct AppIndicatorLibrary {
  using Indicator = GObject;
  enum Category { application_status = 0 };
  enum Status { passive = 0, active = 1 };

  Indicator* (*new_with_path)(const gchar* id, const gchar* icon_name, Category category,
                              const gchar* icon_theme_path) = nullptr;
  void (*set_status)(Indicator* indicator, Status status) = nullptr;
  void (*set_menu)(Indicator* indicator, GtkMenu* menu) = nullptr;
  // The menu item a middle click on the icon activates (SecondaryActivate);
  // null in a library too old to have it.
  void (*set_secondary_activate_target)(Indicator* indicator, GtkWidget* menu_item) = nullptr;
};

// The library names tried in order: Ayatana's first, then the original.
inline constexpr const char* kAppIndicatorLibraries[] = {"libayatana-appindicator3.so.1",
                                                         "libappindicator3.so.1"};

// Loads the first of `names` that opens and has every entry point. The
// library stays loaded for the life of the process, since it registers
// GObject types that cannot be unregistered.
std::expected<AppIndicatorLibrary, std::string> load_appindicator(
    std::span<const char* const> names = kAppIndicatorLibraries);

}  // namespace nelv::platform
