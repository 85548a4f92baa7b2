#include "integration/track_notifier.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "core/config.hpp"
#include "integration/logic/track_notification.hpp"
#include "platform/bus_client.hpp"
#include "platform/desktop_portal.hpp"
#include "platform/gobject_ptr.hpp"

namespace nelv::integration {
namespace {

constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
// The portal replaces a notification of the same id.
constexpr const char* kPortalNotificationId = "track";
// The urgency hint's "low".
constexpr guchar kLowUrgency = 0;

}  // namespace

struct TrackNotifier::Announcer : std::enable_shared_from_this<Announcer> {
  struct Prepared {
    TrackNotification notification;
    // The file:// address of the cover, for the server to show.
    std::optional<std::string> image_url;
  };

  Announcer(std::string origin, CoverCache& cover_cache)
      : announcer(std::move(origin)), covers(cover_cache) {}

  TrackAnnouncer announcer;
  CoverCache& covers;
  platform::WindowHandle main;
  bool server_present = false;
  bool portal_present = false;
  // The portal is started where it is installed; a notification server
  // is the desktop's own, running or not there at all.
  platform::BusClient bus{{{kNotifications}, {platform::kPortalBusName, true}},
                          [this](std::size_t name, bool present) {
                            if (name == 0) {
                              server_present = present;
                              // The ids and the capabilities belong to the
                              // server that handed them out.
                              shown_id = 0;
                              server_reads_markup.reset();
                              if (present) ask_capabilities();
                            } else {
                              portal_present = present;
                            }
                          }};
  // Whether the server reads markup in a body; unknown until it answers.
  std::optional<bool> server_reads_markup;
  // The server's id of the notification shown last, which the next one
  // replaces; 0 for none.
  guint32 shown_id = 0;
  // One Notify at a time, so the next one knows the id it replaces; the
  // latest one due waits here meanwhile.
  bool sending = false;
  std::optional<Prepared> next_to_send;
  // The number of the latest announcement: a cover that arrives after the
  // next track was announced is dropped.
  std::uint64_t latest_announcement = 0;

  bool main_active() const { return main.is_active().value_or(false); }

  void announce(TrackNotification notification) {
    const std::uint64_t number = ++latest_announcement;
    // Only the notification server shows a cover; the portal's notification
    // goes without one, and with neither nothing is shown.
    if (notification.cover_url.empty() || !server_present)
      return send({std::move(notification), std::nullopt});
    const std::string cover = notification.cover_url;
    covers.request(cover, [weak = weak_from_this(), number, notification = std::move(notification)](
                              const std::optional<std::string>& file_url) {
      const auto state = weak.lock();
      if (state && number == state->latest_announcement) state->send({notification, file_url});
    });
  }

  void ask_capabilities() {
    bus.call({kNotifications, kNotificationsPath, kNotifications, "GetCapabilities"}, nullptr,
             G_VARIANT_TYPE("(as)"), [this](GVariant* reply, const GError*) {
               if (!reply || !server_present) return;
               platform::GVariantPtr capabilities(g_variant_get_child_value(reply, 0));
               bool markup = false;
               GVariantIter iter;
               g_variant_iter_init(&iter, capabilities.get());
               const gchar* capability = nullptr;
               while (g_variant_iter_next(&iter, "&s", &capability))
                 markup = markup || std::string_view(capability) == "body-markup";
               server_reads_markup = markup;
             });
  }

  void send(Prepared prepared) {
    // Main may have come to the front while the cover was fetched: what is
    // in front needs no notification.
    if (!bus.connection() || main_active()) return;
    if (sending) {
      next_to_send = std::move(prepared);
      return;
    }
    if (server_present) return notify(prepared);
    if (portal_present) add_portal_notification(prepared.notification);
  }

  void notify(const Prepared& prepared) {
    const TrackNotification& notification = prepared.notification;
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    // The desktop's own per-application switch turns these off.
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(std::string(core::kDesktopEntryName).c_str()));
    g_variant_builder_add(&hints, "{sv}", "transient", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(kLowUrgency));
    if (prepared.image_url)
      g_variant_builder_add(&hints, "{sv}", "image-path",
                            g_variant_new_string(prepared.image_url->c_str()));
    const std::string body = notification_body(notification.body, server_reads_markup);
    sending = true;
    bus.call(
        {kNotifications, kNotificationsPath, kNotifications, "Notify"},
        g_variant_new("(susss@asa{sv}i)", "NelvMusic", shown_id,
                      std::string(core::kDesktopEntryName).c_str(), notification.summary.c_str(),
                      body.c_str(), g_variant_new_strv(nullptr, 0), &hints, -1),
        G_VARIANT_TYPE("(u)"), [this](GVariant* reply, const GError*) { notified(reply); });
  }

  void notified(GVariant* reply) {
    sending = false;
    if (reply) g_variant_get(reply, "(u)", &shown_id);
    if (auto next = std::exchange(next_to_send, std::nullopt)) send(std::move(*next));
  }

  void add_portal_notification(const TrackNotification& notification) const {
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&fields, "{sv}", "title",
                          g_variant_new_string(notification.summary.c_str()));
    g_variant_builder_add(&fields, "{sv}", "body", g_variant_new_string(notification.body.c_str()));
    g_variant_builder_add(&fields, "{sv}", "priority", g_variant_new_string("low"));
    bus.call({platform::kPortalBusName, platform::kPortalObjectPath,
              "org.freedesktop.portal.Notification", "AddNotification"},
             g_variant_new("(sa{sv})", kPortalNotificationId, &fields), nullptr);
  }
};

TrackNotifier::TrackNotifier(std::string site_origin, CoverCache& covers)
    : announcer_(std::make_shared<Announcer>(std::move(site_origin), covers)) {}

TrackNotifier::~TrackNotifier() = default;

std::expected<void, std::string> TrackNotifier::start(platform::App&) {
  announcer_->bus.start();
  return {};
}

void TrackNotifier::set_main_window(platform::WindowHandle main) {
  announcer_->main = std::move(main);
}

void TrackNotifier::player_shows(const MediaDeclaration& declared) {
  if (auto due = announcer_->announcer.next(declared, announcer_->main_active()))
    announcer_->announce(std::move(*due));
}

}  // namespace nelv::integration
