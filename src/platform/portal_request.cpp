/*
 * Makes one portal call and passes on its two answers, the direct reply and the later Response
 * signal. The signal's path is worked out from our bus name and the token, so it can be subscribed
 * to before the call is sent. The request alone keeps the shared Exchange alive; the two callbacks
 * hold it weakly, so destroying the request ends the watch and a late reply is dropped.
 */
#include "platform/portal_request.hpp"

#include <utility>

#include "platform/desktop_portal.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/logic/portal_shortcuts.hpp"

namespace nelv::platform {
namespace {

constexpr const char* kRequest = "org.freedesktop.portal.Request";

using WeakState = std::weak_ptr<PortalRequest::Exchange>;

}  // namespace

struct PortalRequest::Exchange {
  GObjectPtr<GDBusConnection> connection;
  std::string path;
  // 0 when nothing is watched, a value GDBus never gives out as an id.
  guint subscription = 0;
  Replied on_reply;
  Responded on_response;

  ~Exchange() { end_watch(); }

  // May be called repeatedly: the id is zeroed as it is used, so the destructor does nothing after
  // a watch that has already ended.
  void end_watch() {
    if (subscription != 0)
      g_dbus_connection_signal_unsubscribe(connection.get(), std::exchange(subscription, 0));
  }

  static void on_response_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar*, GVariant* parameters, gpointer data) {
    const auto state = static_cast<WeakState*>(data)->lock();
    if (!state || state->subscription == 0 ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
      return;
    guint32 response = 0;
    GVariant* raw_results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &raw_results);
    const GVariantPtr results(raw_results);
    // Ended before the listener runs, so a second Response cannot be told.
    state->end_watch();
    // Told last: the listener may destroy the request.
    if (const auto told = std::exchange(state->on_response, nullptr)) told(response, results.get());
  }
};

PortalRequest::PortalRequest(GDBusConnection* connection, GCancellable* cancellable,
                             const std::string& token, const char* interface, const char* method,
                             GVariant* parameters, Replied on_reply, Responded on_response)
    : exchange_(std::make_shared<Exchange>()) {
  exchange_->connection = GObjectPtr<GDBusConnection>::ref(connection);
  // For the bus name ":1.42" and the token "demo_1" the path ends in "/request/1_42/demo_1".
  exchange_->path = portal_request_path(g_dbus_connection_get_unique_name(connection), token);
  exchange_->on_reply = std::move(on_reply);
  exchange_->on_response = std::move(on_response);
  exchange_->subscription = g_dbus_connection_signal_subscribe(
      connection, kPortalBusName, kRequest, "Response", exchange_->path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, Exchange::on_response_signal, new WeakState(exchange_),
      [](gpointer data) { delete static_cast<WeakState*>(data); });
  g_dbus_connection_call(
      connection, kPortalBusName, kPortalObjectPath, interface, method, parameters,
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // GIO runs this callback once for every call, cancelled ones included, so the weak
        // reference is freed here.
        const std::unique_ptr<WeakState> weak(static_cast<WeakState*>(data));
        GError* raw = nullptr;
        const GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        const GErrorPtr error(raw);
        const auto state = weak->lock();
        if (!state || g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        // An error ends the request: no Response comes for a call refused.
        if (!reply) state->end_watch();
        // A copy: the listener may destroy the request.
        const Replied told = state->on_reply;
        if (told) told(reply.get(), error.get());
      },
      new WeakState(exchange_));
}

PortalRequest::~PortalRequest() = default;

const std::string& PortalRequest::path() const { return exchange_->path; }

// `token` must be the one given to the constructor, or the Response arrives on a path that is not
// watched.
void PortalRequest::add_handle_token(GVariantBuilder& options, const std::string& token) {
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
}

}  // namespace nelv::platform
