/*
 * Keeps the connection, a cancellable and the name watches in a shared Link, which asynchronous
 * callbacks hold only weakly. Starting fetches the shared bus, stores it and then sets the
 * watches, whose reports reach the listener by index; calls made before that are dropped. When the
 * client goes, its Link cancels what is pending, and a callback that still arrives finds nothing
 * to lock and returns.
 */
#include "platform/bus_client.hpp"

#include <utility>

#include "platform/gobject_ptr.hpp"
#include "platform/session_bus.hpp"

namespace nelv::platform {

struct BusClient::Link : std::enable_shared_from_this<Link> {
  std::vector<WatchedName> names;
  NameListener on_name;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GObjectPtr<GDBusConnection> connection;
  std::vector<guint> watches;

  ~Link() {
    // Runs before the members are destroyed, so the cancellable still reaches pending calls and
    // each watch is ended by its id.
    g_cancellable_cancel(cancellable.get());
    for (const guint watch : watches) g_bus_unwatch_name(watch);
  }

  // Owned by one watch and freed by its destroy notify, so it may outlive the Link it points to.
  struct Watch {
    std::weak_ptr<Link> state;
    std::size_t index;
  };

  static void tell(gpointer data, bool present) {
    const auto* watch = static_cast<Watch*>(data);
    // The lock also keeps the listener alive through its own call, should that call destroy the
    // client.
    if (const auto state = watch->state.lock()) state->on_name(watch->index, present);
  }

  void watch_names() {
    for (std::size_t index = 0; index < names.size(); ++index)
      watches.push_back(g_bus_watch_name_on_connection(
          connection.get(), names[index].name.c_str(),
          // The bus starts a name it can start; one it cannot, or one that
          // already runs, is left alone. The watch tells of the owner.
          names[index].start_if_installed ? G_BUS_NAME_WATCHER_FLAGS_AUTO_START
                                          : G_BUS_NAME_WATCHER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { tell(data, true); },
          [](GDBusConnection*, const gchar*, gpointer data) { tell(data, false); },
          new Watch{weak_from_this(), index},
          [](gpointer data) { delete static_cast<Watch*>(data); }));
  }
};

BusClient::BusClient(std::vector<WatchedName> names, NameListener on_name)
    : link_(std::make_shared<Link>()) {
  link_->names = std::move(names);
  link_->on_name = std::move(on_name);
}

BusClient::~BusClient() = default;

void BusClient::start() {
  // Without a bus the client is simply never told of a service.
  shared_session_bus_async(link_->cancellable.get(), [weak = std::weak_ptr(link_)](auto bus) {
    const auto state = weak.lock();
    if (!state || !bus) return;
    // Stored first, since watch_names() reads it.
    state->connection = std::move(*bus);
    state->watch_names();
  });
}

GDBusConnection* BusClient::connection() const { return link_->connection.get(); }

void BusClient::call(const Method& method, GVariant* parameters, const GVariantType* reply_type,
                     ReplyListener on_reply) const {
  GDBusConnection* connection = link_->connection.get();
  if (!connection) {
    // Sinking and then dropping the floating reference frees the parameters, which a call that
    // went out would have consumed.
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  if (!on_reply) {
    // No cancellable here: the end of the client would otherwise cancel a call that is meant to go
    // out regardless.
    g_dbus_connection_call(connection, method.bus_name, method.object_path, method.interface,
                           method.name, parameters, reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           nullptr, nullptr, nullptr);
    return;
  }
  struct Pending {
    std::weak_ptr<Link> state;
    ReplyListener on_reply;
  };
  g_dbus_connection_call(
      connection, method.bus_name, method.object_path, method.interface, method.name, parameters,
      reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, link_->cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Frees the heap record on every path out, the early return included.
        const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* raw = nullptr;
        const GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        const GErrorPtr error(raw);
        const auto state = pending->state.lock();
        if (!state || g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        pending->on_reply(reply.get(), error.get());
      },
      new Pending{link_, std::move(on_reply)});
}

}  // namespace nelv::platform
