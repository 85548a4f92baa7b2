/*
 * Registers shortcuts through a chain of asynchronous portal calls, each started by the answer to
 * the one before: connect, register the program's id, ask for the interface, create a session,
 * list what the desktop holds and bind the rest. Whichever step ends the chain reports through
 * settle(), which tells the listener once. Activation signals are subscribed before the session
 * exists and are matched to it by its path. All callbacks hold the shared Registration weakly, so
 * an answer that comes after the owner is gone finds nothing to act on.
 */
#include "platform/portal_global_shortcuts.hpp"

#include <X11/Xlib.h>
#include <gio/gio.h>

#include <algorithm>
#include <utility>

#include "platform/desktop_portal.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/logic/portal_shortcuts.hpp"
#include "platform/portal_request.hpp"
#include "platform/session_bus.hpp"
#include "platform/x11_keys.hpp"

namespace nelv::platform {
namespace {

constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRegistry = "org.freedesktop.host.portal.Registry";

using Registration = PortalGlobalShortcuts::Registration;
using Reply = std::function<void(Registration&, GVariant* reply, const GError* error)>;
using Response = std::function<void(Registration&, guint32 response, GVariant* results)>;
using WeakRegistration = std::weak_ptr<Registration>;

// Frees the weak reference that a signal subscription carries, once GDBus has let go of the
// subscription.
void delete_weak_state(gpointer data) { delete static_cast<WeakRegistration*>(data); }

}  // namespace

// The owner holds the lasting strong reference. A callback locks its weak one for as long as it
// runs, so a listener may destroy the PortalGlobalShortcuts that is calling it without pulling
// this state from under the running code.
struct PortalGlobalShortcuts::Registration : std::enable_shared_from_this<Registration> {
  std::vector<NamedShortcut> shortcuts;
  std::string session_token;
  Listener on_event;
  Settled on_settled;
  bool settled = false;

  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GObjectPtr<GDBusConnection> connection;
  // Our session's object path once the portal has made it.
  std::string session;
  // Counts the requests so that no two share a token and with it a Response path.
  unsigned requests = 0;
  // The portal answers one request at a time here, each on a Request object
  // of its own; a new one ends the watch of the one before.
  std::unique_ptr<PortalRequest> request_under_way;
  // One id for each subscribed signal, valid only on `connection`.
  std::vector<guint> signal_subscriptions;

  // Cancelling comes first, so that calls still pending end as cancelled and tell nobody. The
  // connection is null when the bus was never reached, and then there is no subscription to end
  // either.
  ~Registration() {
    g_cancellable_cancel(cancellable.get());
    request_under_way.reset();
    if (!connection) return;
    for (const guint id : signal_subscriptions)
      g_dbus_connection_signal_unsubscribe(connection.get(), id);
  }

  // Reports the outcome; the first call wins and later ones do nothing, so a step may fail without
  // knowing whether the listener was told already. The indexes refer to `shortcuts`: with A, B and
  // C registered, {0, 2} reports A and C, and an empty list means that all were taken.
  void settle(const std::vector<std::size_t>& unavailable, const std::string& why) {
    if (settled) return;
    settled = true;
    std::vector<Shortcut> keys;
    keys.reserve(unavailable.size());
    for (const auto index : unavailable) keys.push_back(shortcuts[index].shortcut);
    on_settled(keys, why);
  }

  // Gives up on the whole registration, so every shortcut counts as unavailable.
  void fail(const std::string& why) { settle(all_indexes(), why); }

  // Makes a plain method call on the portal's object. It takes over the floating `parameters`; a
  // null `reply_type` accepts any reply. `on_reply` gets either a reply or an error, the other
  // being null, and is not run when the call was cancelled or this object is gone.
  void call(const char* interface, const char* method, GVariant* parameters,
            const GVariantType* reply_type, Reply on_reply) {
    struct Pending {
      WeakRegistration state;
      Reply on_reply;
    };
    g_dbus_connection_call(
        connection.get(), kPortalBusName, kPortalObjectPath, interface, method, parameters,
        reply_type, G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes ownership before anything else, so the early return below frees the state too.
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          GError* raw = nullptr;
          GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
          GErrorPtr error(raw);
          const auto state = pending->state.lock();
          if (!state || g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
          pending->on_reply(*state, reply.get(), error.get());
        },
        new Pending{weak_from_this(), std::move(on_reply)});
  }

  // Calls a method that answers through a Request object, and goes on with
  // `then` at its Response.
  void request(const char* method, const std::function<GVariant*(const std::string&)>& parameters,
               Response then) {
    // With the session token "demo" the first request is "demo_1" and the next "demo_2".
    const std::string token = session_token + "_" + std::to_string(++requests);
    // This often runs inside the Response callback of the very request it replaces. That works
    // because PortalRequest moves the callback out of its state before running it, so destroying
    // the old request leaves the running code intact.
    request_under_way = std::make_unique<PortalRequest>(
        connection.get(), cancellable.get(), token, kShortcuts, method, parameters(token),
        [weak = weak_from_this(), method](GVariant* reply, const GError* error) {
          const auto state = weak.lock();
          // A reply only says that the request was accepted; its outcome comes with the Response,
          // so just an error is acted on here.
          if (reply || !state) return;
          state->fail(std::string(method) + " failed: " + printable_reason(error_text(error)));
        },
        [weak = weak_from_this(), then = std::move(then)](guint32 response, GVariant* results) {
          if (const auto state = weak.lock()) then(*state, response, results);
        });
  }

  static void on_shortcut_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* signal, GVariant* parameters, gpointer data) {
    const auto state = static_cast<WeakRegistration*>(data)->lock();
    // The type is checked before unpacking, since g_variant_get() requires a value that matches
    // its format string.
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    // The two strings are borrowed from `parameters` and must not be freed; the timestamp and the
    // options are skipped.
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    // The subscription filters by the portal's object path, which is the same for every session,
    // so the session and the id in the signal decide whether it is one of ours.
    const auto index = signalled_shortcut(state->shortcuts, state->session, session, id);
    if (!index) return;
    // Only Activated and Deactivated are subscribed, so whatever is not the first is a release.
    const auto key_state =
        g_str_equal(signal, "Activated") ? KeyState::pressed : KeyState::released;
    state->on_event(ShortcutEvent{state->shortcuts[*index].shortcut, key_state});
  }

  // Builds the portal's array of (id, properties) pairs for the shortcuts at `indexes`. The result
  // is a floating reference, which the message it is put into takes over.
  GVariant* shortcut_list(const std::vector<std::size_t>& indexes) const {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto index : indexes) {
      const auto& named = shortcuts[index];
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&properties, "{sv}", "description",
                            g_variant_new_string(named.description.c_str()));
      // The portal's triggers name XKB keysyms, whose names are X11's.
      const auto keysyms = keysyms_for_code(named.shortcut.code());
      // Only the first keysym is offered. A key without a keysym, or whose keysym has no name, is
      // still registered, with its description but no preferred trigger. The name belongs to Xlib
      // and is not freed.
      const char* keysym_name = keysyms.empty() ? nullptr : XKeysymToString(keysyms.front());
      if (keysym_name) {
        const auto trigger = xdg_trigger(named.shortcut.modifiers(), keysym_name);
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                              g_variant_new_string(trigger.c_str()));
      }
      // Adding `properties` also ends that builder, so it needs no clearing.
      g_variant_builder_add(&list, "(sa{sv})", named.id.c_str(), &properties);
    }
    return g_variant_builder_end(&list);
  }

  // For three shortcuts this is {0, 1, 2}, the form settle() and shortcut_list() take.
  std::vector<std::size_t> all_indexes() const {
    std::vector<std::size_t> all(shortcuts.size());
    for (std::size_t index = 0; index < all.size(); ++index) all[index] = index;
    return all;
  }

  // The shortcut ids a response lists; none when it lists nothing readable.
  static std::vector<std::string> listed_ids(GVariant* results) {
    std::vector<std::string> ids;
    // The lookup also gives null when the entry has another type, so a malformed list reads as an
    // empty one.
    GVariantPtr listed(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
    if (!listed) return ids;
    GVariantIter iter;
    g_variant_iter_init(&iter, listed.get());
    // Points into `listed`, so each id is copied into the result before `listed` goes.
    const gchar* id = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, nullptr)) ids.emplace_back(id);
    return ids;
  }

  // A host program is known to the portal by its systemd scope, or, from
  // portal 1.19.4 on, by the id it registers before any other portal call.
  // Older portals know no registry and the id may lack a desktop file; either
  // way the portal goes on with what the scope says, so the answer is unused.
  void register_application() {
    const gchar* app_id = g_get_prgname();
    if (!app_id) return query_version();
    // The null stands for an empty options dictionary. The next step runs on a reply and on an
    // error alike.
    call(kRegistry, "Register", g_variant_new("(sa{sv})", app_id, nullptr), nullptr,
         [](Registration& state, GVariant*, const GError*) { state.query_version(); });
  }

  void query_version() {
    // The version itself is not read: getting any answer shows that the portal has the interface,
    // and an error ends the registration before a session is asked for.
    call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kShortcuts, "version"),
         G_VARIANT_TYPE("(v)"), [](Registration& state, GVariant* reply, const GError* error) {
           if (!reply)
             return state.fail("the desktop portal offers no global shortcuts (" +
                               printable_reason(error_text(error)) + ")");
           state.subscribe_shortcut_signals();
           state.create_session();
         });
  }

  void subscribe_shortcut_signals() {
    // Each subscription gets a weak reference of its own, because each frees its own when it ends.
    for (const char* signal : {"Activated", "Deactivated"})
      signal_subscriptions.push_back(g_dbus_connection_signal_subscribe(
          connection.get(), kPortalBusName, kShortcuts, signal, kPortalObjectPath, nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, on_shortcut_signal, new WeakRegistration(weak_from_this()),
          delete_weak_state));
  }

  // Portal 1.16 with Plasma 5.27 registers a session's shortcuts only from
  // CreateSession's `shortcuts` option (its BindShortcuts just opens the
  // settings), and forgets any shortcut that option leaves out, so the whole
  // list goes here every time.
  void create_session() {
    // The function that builds the parameters may capture `this`, since request() runs it before
    // returning. The response handler runs later and must use the Registration passed to it
    // instead.
    request(
        "CreateSession",
        [this](const std::string& token) {
          GVariantBuilder options;
          g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
          PortalRequest::add_handle_token(options, token);
          g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                g_variant_new_string(session_token.c_str()));
          g_variant_builder_add(&options, "{sv}", "shortcuts", shortcut_list(all_indexes()));
          return g_variant_new("(a{sv})", &options);
        },
        [](Registration& state, guint32 response, GVariant* results) {
          // Portal 1.16 answers with a string, the documentation with an object path.
          GVariantPtr handle(g_variant_lookup_value(results, "session_handle", nullptr));
          const bool readable =
              handle && (g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                         g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH));
          if (response != 0 || !readable)
            return state.fail("the desktop refused a shortcut session (response " +
                              std::to_string(response) + ")");
          // Reads either of the two types accepted above. The path has to be stored before the
          // next step, which sends it, and on_shortcut_signal() compares signals with it.
          state.session = g_variant_get_string(handle.get(), nullptr);
          state.list_shortcuts();
        });
  }

  // Binding asks the user on some desktops, so only shortcuts the desktop
  // does not hold yet are bound: a restart asks nothing.
  void list_shortcuts() {
    request(
        "ListShortcuts",
        [this](const std::string& token) {
          return g_variant_new("(o@a{sv})", session.c_str(), handle_options(token));
        },
        [](Registration& state, guint32 response, GVariant* results) {
          if (response != 0)
            return state.fail("the desktop did not list the shortcuts (response " +
                              std::to_string(response) + ")");
          // With shortcuts a, b and c of which the desktop lists only a, indexes 1 and 2 go on to
          // be bound. When nothing is missing the registration ends here, with no shortcut
          // unavailable.
          const auto missing = unlisted_shortcuts(state.shortcuts, listed_ids(results));
          if (missing.empty()) return state.settle({}, "");
          state.bind_shortcuts(missing);
        });
  }

  void bind_shortcuts(const std::vector<std::size_t>& missing) {
    request(
        "BindShortcuts",
        [this, missing](const std::string& token) {
          return g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), shortcut_list(missing), "",
                               handle_options(token));
        },
        [missing](Registration& state, guint32 response, GVariant* results) {
          // Only the shortcuts asked for here are lost; those the desktop had already listed still
          // count as taken.
          if (response != 0)
            return state.settle(missing, "the desktop did not bind them (response " +
                                             std::to_string(response) + ")");
          const auto bound = listed_ids(results);
          std::vector<std::size_t> refused;
          // The answer may name only what was bound just now, so a shortcut the desktop held
          // before must not count as refused for being absent. With {1, 2} missing and only the
          // second shortcut in the answer, {0, 2} are unlisted and {2} is refused.
          for (const auto index : unlisted_shortcuts(state.shortcuts, bound))
            if (std::ranges::find(missing, index) != missing.end()) refused.push_back(index);
          state.settle(refused, refused.empty() ? "" : "the desktop did not bind them");
        });
  }

  // The options of a request that needs nothing but its token, as a floating reference.
  static GVariant* handle_options(const std::string& token) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    PortalRequest::add_handle_token(options, token);
    return g_variant_builder_end(&options);
  }
};

PortalGlobalShortcuts::PortalGlobalShortcuts(std::vector<NamedShortcut> shortcuts,
                                             std::string session_token, Listener on_event,
                                             Settled on_settled)
    : registration_(std::make_shared<Registration>()) {
  registration_->shortcuts = std::move(shortcuts);
  registration_->session_token = std::move(session_token);
  registration_->on_event = std::move(on_event);
  registration_->on_settled = std::move(on_settled);
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() = default;

void PortalGlobalShortcuts::start() {
  // The token becomes part of D-Bus object paths, so it is checked before anything is sent. This
  // failure reaches the listener from within start() itself.
  if (!is_portal_token(registration_->session_token))
    return registration_->fail("the session token \"" + registration_->session_token +
                               "\" is not a token");
  // A connection of our own: the portal ties the application id to the
  // connection that registers it, before that connection's first portal call.
  connect_session_bus_async(registration_->cancellable.get(),
                            [weak = std::weak_ptr(registration_)](auto bus) {
                              const auto state = weak.lock();
                              if (!state) return;
                              if (!bus) return state->fail(bus.error());
                              // Has to be set before the first call, as every later step sends
                              // through it.
                              state->connection = std::move(*bus);
                              state->register_application();
                            });
}

}  // namespace nelv::platform
