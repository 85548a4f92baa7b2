#include "integration/track_notifier.hpp"

#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/config.hpp"
#include "core/window_labels.hpp"
#include "integration/logic/track_notification.hpp"
#include "platform/application.hpp"
#include "platform/bus_client.hpp"
#include "platform/desktop_portal.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/image_decoding.hpp"
#include "platform/logic/http_client.hpp"
#include "platform/logic/peer_address.hpp"
#include "platform/logic/worker_pool.hpp"
#include "platform/main_thread.hpp"

namespace nelv::integration {
namespace {

constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
// The portal replaces a notification of the same id.
constexpr const char* kPortalNotificationId = "track";
// Notification servers show images of about this size; a larger cover is
// scaled down before it goes over the bus.
constexpr int kImageSide = 256;
// A cover of more than this many pixels a side is refused before decoding.
constexpr int kMaxCoverSide = 4096;
// The urgency hint's "low".
constexpr guchar kLowUrgency = 0;

// Worker thread: the cover's pixels, or nothing when it cannot be had in
// time, whole and as a picture. A notification without its image is still
// worth showing, so the reason only goes to standard error.
std::optional<platform::DecodedImage> fetch_cover(const std::string& url, CoverSource source,
                                                  const std::string& user_agent) {
  // The site's own address is trusted whatever it is (a test build's site
  // is on this machine), so nothing leads away from it; elsewhere every
  // connection, a redirect's too, must reach the public internet over https.
  platform::HttpRequest request{.url = url,
                                .trust_store = platform::trust_store_from_environment(),
                                .user_agent = user_agent,
                                .follow_redirects = source == CoverSource::public_https,
                                .time_limit = std::chrono::milliseconds(kCoverTimeLimitMs)};
  if (source == CoverSource::public_https) {
    request.protocols = "https";
    request.allow_peer = platform::is_public_address;
  }
  std::vector<unsigned char> body;
  bool too_large = false;
  const auto head = platform::http_get(request, [&](const platform::HttpResponseHead& response,
                                                    std::span<const unsigned char> chunk) {
    if (response.status < 200 || response.status > 299) return false;
    if (response.content_length.value_or(0) > kMaxCoverBytes ||
        body.size() + chunk.size() > kMaxCoverBytes) {
      too_large = true;
      return false;
    }
    body.insert(body.end(), chunk.begin(), chunk.end());
    return true;
  });
  std::string problem;
  if (!head)
    problem = head.error().message;
  else if (head->status < 200 || head->status > 299)
    problem = "status " + std::to_string(head->status);
  else if (too_large)
    problem = "larger than " + std::to_string(kMaxCoverBytes) + " bytes";
  if (problem.empty()) {
    auto image = platform::decode_image(body, kImageSide, kMaxCoverSide);
    if (image) return std::move(*image);
    problem = image.error();
  }
  g_printerr("NelvMusic: the cover %s is left out of the notification: %s\n", url.c_str(),
             problem.c_str());
  return std::nullopt;
}

GVariant* image_data(const platform::DecodedImage& image) {
  GBytes* pixels = g_bytes_new(image.pixels.data(), image.pixels.size());
  GVariant* data = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, pixels, TRUE);
  g_bytes_unref(pixels);
  return g_variant_new("(iiibii@ay)", image.width, image.height, image.rowstride,
                       image.has_alpha ? TRUE : FALSE, 8, image.channels, data);
}

}  // namespace

struct TrackNotifier::State : std::enable_shared_from_this<State> {
  struct Prepared {
    TrackNotification notification;
    std::optional<platform::DecodedImage> image;
  };

  explicit State(std::string origin) : site_origin(origin), announcer(std::move(origin)) {}

  std::string site_origin;
  TrackAnnouncer announcer;
  platform::App* app = nullptr;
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
  bool fetching = false;
  // The latest notification, waiting for the fetch under way to end.
  std::optional<TrackNotification> next_to_fetch;

  bool main_active() const {
    const platform::Window* main = app ? app->find_window(core::kMainLabel) : nullptr;
    return main && main->is_active();
  }

  void announce(TrackNotification notification) {
    const std::uint64_t number = ++latest_announcement;
    const CoverSource source = cover_source(notification.cover_url, site_origin);
    if (source == CoverSource::refused) {
      next_to_fetch.reset();
      return send({std::move(notification), std::nullopt});
    }
    // One cover fetch at a time, however fast the page changes tracks: the
    // latest track waits for the one under way and replaces any before it.
    if (fetching) {
      next_to_fetch = std::move(notification);
      return;
    }
    fetching = true;
    platform::spawn_detached([weak = weak_from_this(), number, source,
                              notification = std::move(notification),
                              user_agent = "NelvMusic/" + app->context().version]() mutable {
      auto image = fetch_cover(notification.cover_url, source, user_agent);
      platform::post(
          [weak, number, prepared = Prepared{std::move(notification), std::move(image)}]() mutable {
            if (const auto state = weak.lock()) state->fetched(number, std::move(prepared));
          });
    });
  }

  void fetched(std::uint64_t number, Prepared prepared) {
    fetching = false;
    if (number == latest_announcement) send(std::move(prepared));
    if (auto next = std::exchange(next_to_fetch, std::nullopt)) announce(std::move(*next));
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
    if (prepared.image)
      g_variant_builder_add(&hints, "{sv}", "image-data", image_data(*prepared.image));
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

TrackNotifier::TrackNotifier(std::string site_origin)
    : state_(std::make_shared<State>(std::move(site_origin))) {}

TrackNotifier::~TrackNotifier() = default;

std::expected<void, std::string> TrackNotifier::start(platform::App& app) {
  state_->app = &app;
  state_->bus.start();
  return {};
}

void TrackNotifier::follow(const MediaDeclaration& declared) {
  if (auto due = state_->announcer.next(declared, state_->main_active()))
    state_->announce(std::move(*due));
}

}  // namespace nelv::integration
