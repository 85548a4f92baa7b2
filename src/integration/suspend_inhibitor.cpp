#include "integration/suspend_inhibitor.hpp"

#include <gio/gio.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/config.hpp"
#include "integration/logic/suspend_inhibit.hpp"
#include "platform/bus_client.hpp"
#include "platform/desktop_portal.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/portal_request.hpp"
#include "platform/timer.hpp"

namespace nelv::integration {
namespace {

// How long playback stays off before the inhibitor goes: longer than the
// gap a site leaves between two tracks, well within the desktop's idle
// time before it suspends.
constexpr int kReleaseDelaySeconds = 2;

// The inhibit flag every one of the three interfaces gives to suspend.
constexpr guint32 kSuspendFlag = 4;

// What an Inhibit call carries besides the service's own terms.
struct InhibitCall {
  const char* app_id;
  unsigned long x11_window;
  const std::string& token;
};

// Everything the shell knows of one service, in the order they are asked.
// The portal answers Inhibit with a Request object, closed to give the
// inhibitor back; the others answer a cookie, handed back by name.
struct ServiceTerms {
  InhibitService service;
  const char* bus_name;
  const char* object_path;
  const char* interface;
  GVariant* (*inhibit_parameters)(const InhibitCall& call);
  const char* release_interface;
  const char* release_method;
  // Only the portal is started where it is installed: the others are
  // programs of a desktop of their own, there when that desktop runs.
  bool start_if_installed;
};

GVariant* portal_parameters(const InhibitCall& call) {
  char window[32] = "";
  if (call.x11_window != 0) std::snprintf(window, sizeof window, "x11:%lx", call.x11_window);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(kInhibitReason));
  platform::PortalRequest::add_handle_token(options, call.token);
  return g_variant_new("(sua{sv})", window, kSuspendFlag, &options);
}

GVariant* gnome_session_parameters(const InhibitCall& call) {
  return g_variant_new("(susu)", call.app_id, static_cast<guint32>(call.x11_window), kInhibitReason,
                       kSuspendFlag);
}

GVariant* power_management_parameters(const InhibitCall& call) {
  return g_variant_new("(ss)", call.app_id, kInhibitReason);
}

constexpr std::array<ServiceTerms, kInhibitServiceCount> kServices{{
    {InhibitService::portal, platform::kPortalBusName, platform::kPortalObjectPath,
     "org.freedesktop.portal.Inhibit", portal_parameters, "org.freedesktop.portal.Request", "Close",
     true},
    {InhibitService::gnome_session, "org.gnome.SessionManager", "/org/gnome/SessionManager",
     "org.gnome.SessionManager", gnome_session_parameters, "org.gnome.SessionManager", "Uninhibit",
     false},
    {InhibitService::power_management, "org.freedesktop.PowerManagement",
     "/org/freedesktop/PowerManagement/Inhibit", "org.freedesktop.PowerManagement.Inhibit",
     power_management_parameters, "org.freedesktop.PowerManagement.Inhibit", "UnInhibit", false},
}};

const ServiceTerms& terms_of(InhibitService service) {
  return kServices[static_cast<std::size_t>(service)];
}

// What a service hands back for an inhibitor: the portal's request object,
// or the others' cookie.
using Handle = std::variant<std::string, guint32>;

using WeakInhibition = std::weak_ptr<SuspendInhibitor::Inhibition>;

}  // namespace

struct SuspendInhibitor::Inhibition : std::enable_shared_from_this<Inhibition> {
  platform::WindowHandle main;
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
  // The player last showed Playing: what an abandoned exit takes back.
  bool player_playing = false;
  // The portal's request under way or held, whose Response says that the
  // portal's backend could not hold suspend back after all.
  std::optional<InhibitRequest> portal_request_for;
  std::unique_ptr<platform::PortalRequest> portal_request;

  static std::vector<platform::BusClient::WatchedName> bus_names() {
    std::vector<platform::BusClient::WatchedName> names;
    names.reserve(kServices.size());
    for (const auto& service : kServices)
      names.push_back({service.bus_name, service.start_if_installed});
    return names;
  }

  void set_keep_awake_wanted(bool playing) {
    wanted = playing;
    apply_step(plan.set_wanted(playing));
  }

  void apply_step(const InhibitStep& step) {
    if (step.release) release(*step.release);
    if (step.request) request(*step.request);
    if (step.retry) retry_later(*step.retry);
  }

  void retry_later(const InhibitStep::Retry& retry) {
    retry_timers[static_cast<std::size_t>(retry.service)].start_seconds(
        static_cast<int>(retry.after.count()), [this, service = retry.service] {
          // The timer goes with the state, so `this` is still there.
          apply_step(plan.retry_due(service));
        });
  }

  void release(const InhibitRequest& request) {
    forget_portal_request(request);
    if (!held || held->first != request) return;
    const Handle handle = std::move(held->second);
    held.reset();
    release_handle(request.service, handle);
  }

  // A call whose answer matters to nobody: the service drops our inhibitor
  // either way, or has already gone with it.
  void release_handle(InhibitService service, const Handle& handle) const {
    const ServiceTerms& terms = terms_of(service);
    const auto* request_object = std::get_if<std::string>(&handle);
    const auto* cookie = std::get_if<guint32>(&handle);
    bus.call({terms.bus_name, request_object ? request_object->c_str() : terms.object_path,
              terms.release_interface, terms.release_method},
             cookie ? g_variant_new("(u)", *cookie) : nullptr, nullptr);
  }

  void request(const InhibitRequest& request) {
    const ServiceTerms& terms = terms_of(request.service);
    const std::string token = "nelv_inhibit_" + std::to_string(++handle_tokens);
    const std::string app_id(core::kDesktopEntryName);
    GVariant* parameters =
        terms.inhibit_parameters({app_id.c_str(), main.x11_id().value_or(0), token});
    if (request.service != InhibitService::portal) {
      bus.call({terms.bus_name, terms.object_path, terms.interface, "Inhibit"}, parameters,
               G_VARIANT_TYPE("(u)"), [this, request](GVariant* reply, const GError* error) {
                 if (!reply) return failed(request, error);
                 guint32 cookie = 0;
                 g_variant_get(reply, "(u)", &cookie);
                 granted(request, cookie);
               });
      return;
    }
    if (!bus.connection()) {
      g_variant_unref(g_variant_ref_sink(parameters));
      return;
    }
    // The portal answers Inhibit at once and asks its backend afterwards; a
    // backend that cannot hold suspend back (GNOME's without a session
    // manager, say) says so by a Response other than 0.
    portal_request_for = request;
    portal_request = std::make_unique<platform::PortalRequest>(
        bus.connection(), nullptr, token, terms.interface, "Inhibit", parameters,
        [weak = weak_from_this(), request](GVariant* reply, const GError* error) {
          const auto state = weak.lock();
          if (!state) return;
          if (!reply) return state->failed(request, error);
          const gchar* object = nullptr;
          g_variant_get(reply, "(&o)", &object);
          state->granted(request, std::string(object));
        },
        [weak = weak_from_this(), request](guint32 response, GVariant*) {
          if (const auto state = weak.lock(); state && response != 0) state->taken_back(request);
        });
  }

  void failed(const InhibitRequest& request, const GError* error) {
    forget_portal_request(request);
    const platform::GCharPtr name(error ? g_dbus_error_get_remote_error(error) : nullptr);
    apply_step(is_definite_refusal(name ? name.get() : "") ? plan.refused(request)
                                                           : plan.failed(request));
  }

  void granted(const InhibitRequest& request, Handle handle) {
    const InhibitStep step = plan.granted(request);
    if (step.release == request) {
      forget_portal_request(request);
      return release_handle(request.service, handle);
    }
    held.emplace(request, std::move(handle));
    apply_step(step);
  }

  void set_present(InhibitService service, bool present) {
    // An inhibitor the service held went with it, and so did its request
    // objects.
    if (!present && held && held->first.service == service) held.reset();
    if (!present && portal_request_for && portal_request_for->service == service)
      forget_portal_request(*portal_request_for);
    apply_step(plan.set_present(service, present));
  }

  // Only the request of `request`: a late answer must not end the watch of
  // the request asked after it.
  void forget_portal_request(const InhibitRequest& request) {
    if (portal_request_for != request) return;
    portal_request_for.reset();
    portal_request.reset();
  }

  void taken_back(const InhibitRequest& request) {
    forget_portal_request(request);
    if (held && held->first == request) {
      // Closed all the same, so the portal forgets it.
      release_handle(request.service, held->second);
      held.reset();
    }
    apply_step(plan.refused(request));
  }
};

SuspendInhibitor::SuspendInhibitor() : inhibition_(std::make_shared<Inhibition>()) {}

SuspendInhibitor::~SuspendInhibitor() = default;

std::expected<void, std::string> SuspendInhibitor::start(platform::App&) {
  inhibition_->bus.start();
  return {};
}

void SuspendInhibitor::exit(platform::App&) {
  inhibition_->release_timer.cancel();
  inhibition_->set_keep_awake_wanted(false);
  if (auto* connection = inhibition_->bus.connection())
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

void SuspendInhibitor::set_main_window(platform::WindowHandle main) {
  inhibition_->main = std::move(main);
}

void SuspendInhibitor::exit_abandoned(platform::App&) {
  if (inhibition_->player_playing) inhibition_->set_keep_awake_wanted(true);
}

void SuspendInhibitor::player_shows(const MediaDeclaration& declared, bool site_page_present) {
  const bool playing = wants_suspend_inhibited(declared.playback);
  inhibition_->player_playing = playing;
  if (playing || !site_page_present) {
    inhibition_->release_timer.cancel();
    if (playing != inhibition_->wanted) inhibition_->set_keep_awake_wanted(playing);
    return;
  }
  if (!inhibition_->wanted || inhibition_->release_timer.active()) return;
  inhibition_->release_timer.start_seconds(kReleaseDelaySeconds,
                                           [weak = WeakInhibition(inhibition_)] {
                                             if (const auto state = weak.lock())
                                               state->set_keep_awake_wanted(false);
                                           });
}

}  // namespace nelv::integration
