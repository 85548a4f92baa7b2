#include "integration/suspend_inhibitor.hpp"

#include <gio/gio.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/config.hpp"
#include "core/window_labels.hpp"
#include "integration/logic/suspend_inhibit.hpp"
#include "platform/application.hpp"
#include "platform/bus_client.hpp"
#include "platform/desktop_portal.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/logic/portal_shortcuts.hpp"
#include "platform/timer.hpp"

namespace nelv::integration {
namespace {

// How long playback stays off before the inhibitor goes: longer than the
// gap a site leaves between two tracks, well within the desktop's idle
// time before it suspends.
constexpr int kReleaseDelaySeconds = 2;

// The inhibit flag every one of the three interfaces gives to suspend.
constexpr guint32 kSuspendFlag = 4;

struct ServiceName {
  InhibitService service;
  const char* bus_name;
  bool start_if_installed;
};
// Only the portal is started where it is installed: the others are
// programs of a desktop of their own, there when that desktop runs.
constexpr std::array<ServiceName, kInhibitServiceCount> kServices{{
    {InhibitService::portal, platform::kPortalBusName, true},
    {InhibitService::gnome_session, "org.gnome.SessionManager", false},
    {InhibitService::power_management, "org.freedesktop.PowerManagement", false},
}};

const char* bus_name_of(InhibitService service) {
  return kServices[static_cast<std::size_t>(service)].bus_name;
}

// What a service hands back for an inhibitor: the portal's request object,
// or the others' cookie.
using Handle = std::variant<std::string, guint32>;

using WeakState = std::weak_ptr<SuspendInhibitor::State>;

}  // namespace

struct SuspendInhibitor::State : std::enable_shared_from_this<State> {
  platform::App* app = nullptr;
  platform::BusClient bus{bus_names(), [this](std::size_t service, bool present) {
                            set_present(static_cast<InhibitService>(service), present);
                          }};
  InhibitPlan plan;
  std::optional<std::pair<InhibitRequest, Handle>> held;
  std::uint64_t handle_tokens = 0;
  platform::Timer release_timer;
  // Ends the back-off of a service that failed, one for each service.
  std::array<platform::Timer, kInhibitServiceCount> retry_timers;
  bool wanted = false;
  // The last state followed was Playing: what an abandoned exit takes back.
  bool followed_playing = false;

  ~State() { stop_watching_portal(); }

  static std::vector<platform::BusClient::WatchedName> bus_names() {
    std::vector<platform::BusClient::WatchedName> names;
    names.reserve(kServices.size());
    for (const auto& service : kServices)
      names.push_back({service.bus_name, service.start_if_installed});
    return names;
  }

  void want(bool playing) {
    wanted = playing;
    carry_out(plan.set_wanted(playing));
  }

  void carry_out(const InhibitStep& step) {
    if (step.release) release(*step.release);
    if (step.request) request(*step.request);
    if (step.retry) retry_later(*step.retry);
  }

  void retry_later(const InhibitStep::Retry& retry) {
    retry_timers[static_cast<std::size_t>(retry.service)].start_seconds(
        static_cast<int>(retry.after.count()), [this, service = retry.service] {
          // The timer goes with the state, so `this` is still there.
          carry_out(plan.retry_due(service));
        });
  }

  void release(const InhibitRequest& request) {
    stop_watching(request);
    if (!held || held->first != request) return;
    const Handle handle = std::move(held->second);
    held.reset();
    release_handle(request.service, handle);
  }

  // A call whose answer matters to nobody: the service drops our inhibitor
  // either way, or has already gone with it. The portal's inhibitor is
  // closed on its own request object; the others are given back by cookie.
  void release_handle(InhibitService service, const Handle& handle) const {
    struct Release {
      const char* object_path;
      const char* interface;
      const char* method;
    };
    static constexpr std::array<Release, kInhibitServiceCount> kReleases{{
        {nullptr, "org.freedesktop.portal.Request", "Close"},
        {"/org/gnome/SessionManager", "org.gnome.SessionManager", "Uninhibit"},
        {"/org/freedesktop/PowerManagement/Inhibit", "org.freedesktop.PowerManagement.Inhibit",
         "UnInhibit"},
    }};
    const Release& release = kReleases[static_cast<std::size_t>(service)];
    const auto* request_object = std::get_if<std::string>(&handle);
    const auto* cookie = std::get_if<guint32>(&handle);
    bus.call({bus_name_of(service), request_object ? request_object->c_str() : release.object_path,
              release.interface, release.method},
             cookie ? g_variant_new("(u)", *cookie) : nullptr, nullptr);
  }

  unsigned long main_x11_id() const {
    platform::Window* main = app ? app->find_window(core::kMainLabel) : nullptr;
    return main ? main->x11_id() : 0;
  }

  void request(const InhibitRequest& request) {
    const char* name = bus_name_of(request.service);
    const std::string app_id(core::kDesktopEntryName);
    const char* path = nullptr;
    const char* interface = nullptr;
    GVariant* parameters = nullptr;
    const GVariantType* reply_type = nullptr;
    switch (request.service) {
      case InhibitService::portal: {
        const unsigned long xid = main_x11_id();
        char window[32] = "";
        if (xid != 0) std::snprintf(window, sizeof window, "x11:%lx", xid);
        const std::string token = "nelv_inhibit_" + std::to_string(++handle_tokens);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(kInhibitReason));
        g_variant_builder_add(&options, "{sv}", "handle_token",
                              g_variant_new_string(token.c_str()));
        watch_portal_response(request, token);
        path = platform::kPortalObjectPath;
        interface = "org.freedesktop.portal.Inhibit";
        parameters = g_variant_new("(sua{sv})", window, kSuspendFlag, &options);
        reply_type = G_VARIANT_TYPE("(o)");
        break;
      }
      case InhibitService::gnome_session:
        path = "/org/gnome/SessionManager";
        interface = name;
        parameters = g_variant_new("(susu)", app_id.c_str(), static_cast<guint32>(main_x11_id()),
                                   kInhibitReason, kSuspendFlag);
        reply_type = G_VARIANT_TYPE("(u)");
        break;
      case InhibitService::power_management:
        path = "/org/freedesktop/PowerManagement/Inhibit";
        interface = "org.freedesktop.PowerManagement.Inhibit";
        parameters = g_variant_new("(ss)", app_id.c_str(), kInhibitReason);
        reply_type = G_VARIANT_TYPE("(u)");
        break;
    }
    bus.call(
        {name, path, interface, "Inhibit"}, parameters, reply_type,
        [this, request](GVariant* reply, const GError* error) { answered(request, reply, error); });
  }

  void answered(const InhibitRequest& request, GVariant* reply, const GError* error) {
    if (!reply) {
      stop_watching(request);
      const platform::GCharPtr name(error ? g_dbus_error_get_remote_error(error) : nullptr);
      return carry_out(is_definite_refusal(name ? name.get() : "") ? plan.refused(request)
                                                                   : plan.failed(request));
    }
    Handle handle;
    if (request.service == InhibitService::portal) {
      const gchar* object = nullptr;
      g_variant_get(reply, "(&o)", &object);
      handle = std::string(object);
    } else {
      guint32 cookie = 0;
      g_variant_get(reply, "(u)", &cookie);
      handle = cookie;
    }
    const InhibitStep step = plan.granted(request);
    if (step.release == request) {
      stop_watching(request);
      return release_handle(request.service, handle);
    }
    held.emplace(request, std::move(handle));
    carry_out(step);
  }

  void set_present(InhibitService service, bool present) {
    // An inhibitor the service held went with it, and so did its request
    // objects.
    if (!present && held && held->first.service == service) held.reset();
    if (!present && service == InhibitService::portal) stop_watching_portal();
    carry_out(plan.set_present(service, present));
  }

  // The portal answers Inhibit at once and asks its backend afterwards; a
  // backend that cannot hold suspend back (GNOME's without a session
  // manager, say) is told by a Response other than 0 on the request object.
  // It is watched from before the call, so a quick answer cannot slip past.
  struct PortalResponse {
    WeakState state;
    InhibitRequest request;
  };
  guint portal_response = 0;
  // The request whose Response is watched.
  std::optional<InhibitRequest> watched;

  void watch_portal_response(const InhibitRequest& request, const std::string& token) {
    stop_watching_portal();
    const std::string path =
        platform::portal_request_path(g_dbus_connection_get_unique_name(bus.connection()), token);
    portal_response = g_dbus_connection_signal_subscribe(
        bus.connection(), bus_name_of(InhibitService::portal), "org.freedesktop.portal.Request",
        "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, gpointer data) {
          const auto* watch = static_cast<PortalResponse*>(data);
          const auto state = watch->state.lock();
          if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
          guint32 response = 0;
          g_variant_get(parameters, "(u@a{sv})", &response, nullptr);
          if (response != 0) state->taken_back(watch->request);
        },
        new PortalResponse{weak_from_this(), request},
        [](gpointer data) { delete static_cast<PortalResponse*>(data); });
    watched = request;
  }

  void stop_watching_portal() {
    watched.reset();
    if (portal_response != 0)
      g_dbus_connection_signal_unsubscribe(bus.connection(), std::exchange(portal_response, 0));
  }

  // Only the Response of `request`: a late answer must not end the watch
  // of the request asked after it.
  void stop_watching(const InhibitRequest& request) {
    if (watched == request) stop_watching_portal();
  }

  void taken_back(const InhibitRequest& request) {
    stop_watching_portal();
    if (held && held->first == request) {
      // Closed all the same, so the portal forgets it.
      release_handle(request.service, held->second);
      held.reset();
    }
    carry_out(plan.refused(request));
  }
};

SuspendInhibitor::SuspendInhibitor() : state_(std::make_shared<State>()) {}

SuspendInhibitor::~SuspendInhibitor() = default;

std::expected<void, std::string> SuspendInhibitor::start(platform::App& app) {
  state_->app = &app;
  state_->bus.start();
  return {};
}

void SuspendInhibitor::exit(platform::App&) {
  state_->release_timer.cancel();
  state_->want(false);
  if (auto* connection = state_->bus.connection())
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

void SuspendInhibitor::exit_abandoned(platform::App&) {
  if (state_->followed_playing) state_->want(true);
}

void SuspendInhibitor::follow(const MediaDeclaration& declared, bool site_page_present) {
  const bool playing = wants_suspend_inhibited(declared.playback);
  state_->followed_playing = playing;
  if (playing || !site_page_present) {
    state_->release_timer.cancel();
    if (playing != state_->wanted) state_->want(playing);
    return;
  }
  if (!state_->wanted || state_->release_timer.active()) return;
  state_->release_timer.start_seconds(kReleaseDelaySeconds, [weak = WeakState(state_)] {
    if (const auto state = weak.lock()) state->want(false);
  });
}

}  // namespace nelv::integration
