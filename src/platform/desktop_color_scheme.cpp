#include "platform/desktop_color_scheme.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

#include "platform/bus_client.hpp"
#include "platform/desktop_portal.hpp"
#include "platform/gobject_ptr.hpp"

namespace nelv::platform {
namespace {

constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";
constexpr const char* kPreferDarkProperty = "gtk-application-prefer-dark-theme";

// The variants around the number: one from ReadOne and SettingChanged, two
// from Read.
constexpr int kMostVariantLevels = 2;

}  // namespace

std::optional<ColorScheme> portal_color_scheme(GVariant* value) {
  GVariantPtr inner(value ? g_variant_ref(value) : nullptr);
  for (int level = 0; inner && level < kMostVariantLevels &&
                      g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT);
       ++level)
    inner = GVariantPtr(g_variant_get_variant(inner.get()));
  if (!inner || !g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return color_scheme_from_portal(g_variant_get_uint32(inner.get()));
}

struct DesktopColorScheme::Follower : std::enable_shared_from_this<Follower> {
  // The portal is part of the desktop: where the session starts it only on
  // demand, reading the appearance is such a demand.
  BusClient bus{{{.name = kPortalBusName, .start_if_installed = true}},
                [this](std::size_t, bool present) { portal_present(present); }};
  GObjectPtr<GDBusConnection> subscribed_on;
  guint subscription = 0;
  // Bumped by every change and every loss of the portal, so that the answer
  // to an earlier read never undoes what came after it.
  std::uint64_t generation = 0;
  bool preference_set = false;

  ~Follower() {
    if (subscription) g_dbus_connection_signal_unsubscribe(subscribed_on.get(), subscription);
  }

  void portal_present(bool present) {
    ++generation;
    if (!present) return apply_desktop_scheme(std::nullopt);
    subscribe();
    read(true);
  }

  void subscribe() {
    GDBusConnection* connection = bus.connection();
    if (subscription || !connection) return;
    subscribed_on = GObjectPtr<GDBusConnection>::ref(connection);
    subscription = g_dbus_connection_signal_subscribe(
        connection, kPortalBusName, kSettingsInterface, "SettingChanged", kPortalObjectPath,
        kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, gpointer data) {
          const auto state = static_cast<std::weak_ptr<Follower>*>(data)->lock();
          if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
          const gchar* key = nullptr;
          GVariant* raw = nullptr;
          g_variant_get(parameters, "(&s&sv)", nullptr, &key, &raw);
          const GVariantPtr value(raw);
          if (g_strcmp0(key, kColorSchemeKey) != 0) return;
          ++state->generation;
          state->apply_desktop_scheme(portal_color_scheme(value.get()));
        },
        new std::weak_ptr<Follower>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<Follower>*>(data); });
  }

  void read(bool read_one) {
    const BusClient::Method method{kPortalBusName, kPortalObjectPath, kSettingsInterface,
                                   read_one ? "ReadOne" : "Read"};
    bus.call(method, g_variant_new("(ss)", kAppearance, kColorSchemeKey), G_VARIANT_TYPE("(v)"),
             [this, asked = generation, read_one](GVariant* reply, const GError* error) {
               if (asked != generation) return;
               if (read_one && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
                 return read(false);
               // A portal without the setting (no backend that has it) tells
               // no preference, as one without Settings at all does.
               GVariantPtr value(reply ? g_variant_get_child_value(reply, 0) : nullptr);
               apply_desktop_scheme(portal_color_scheme(value.get()));
             });
  }

  void apply_desktop_scheme(std::optional<ColorScheme> desktop) {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    if (const std::optional<bool> dark = prefer_dark_theme(desktop)) {
      g_object_set(settings, kPreferDarkProperty, static_cast<gboolean>(*dark), nullptr);
      preference_set = true;
    } else if (preference_set) {
      // Back to the value the session gives (settings.ini, XSETTINGS), as
      // before the shell set its own.
      gtk_settings_reset_property(settings, kPreferDarkProperty);
      preference_set = false;
    }
  }
};

DesktopColorScheme::DesktopColorScheme() : follower_(std::make_shared<Follower>()) {}

DesktopColorScheme::~DesktopColorScheme() = default;

std::expected<void, std::string> DesktopColorScheme::start(App&) {
  follower_->bus.start();
  return {};
}

}  // namespace nelv::platform
