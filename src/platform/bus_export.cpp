/*
 * Registers one object path once for each interface in the introspection data, and answers GDBus
 * callbacks by looking the interface up in the table given at construction. The order is to
 * publish, then ask for a name; withdrawing goes the other way. The registration ids double as the
 * published state that guards names and signals. GDBus holds a plain pointer to this object as its
 * user data, so the destructor withdraws before the members go.
 */
#include "platform/bus_export.hpp"

#include <algorithm>
#include <string>

#include "platform/gobject_ptr.hpp"

namespace nelv::platform {

BusExport::BusExport(const char* object_path, const char* introspection,
                     std::vector<BusInterface> interfaces)
    : object_path_(object_path),
      introspection_(introspection),
      interfaces_(std::move(interfaces)) {}

BusExport::~BusExport() { withdraw(); }

bool BusExport::publish() {
  if (published()) return true;
  connection_ = shared_session_bus();
  if (!connection_) return false;
  const DBusNodeInfoPtr node(g_dbus_node_info_new_for_xml(introspection_, nullptr));
  static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, on_set_property, {}};
  for (GDBusInterfaceInfo** info = node->interfaces; *info; ++info) {
    const guint registration = g_dbus_connection_register_object(connection_, object_path_, *info,
                                                                 &vtable, this, nullptr, nullptr);
    // Zero means the registration failed. Taking back the earlier ones makes it all or nothing: if
    // the second of two interfaces fails, the first is unregistered and published() is false
    // again.
    if (registration == 0) {
      withdraw();
      return false;
    }
    registrations_.push_back(registration);
  }
  return true;
}

NameRequest BusExport::request_name(const std::string& name) {
  if (!published()) return NameRequest::failed;
  const NameRequest request = request_bus_name(connection_, name);
  if (request == NameRequest::owner) {
    bus_name_ = name;
    name_owned_ = true;
  }
  return request;
}

void BusExport::release_name() {
  if (!name_owned_) return;
  release_bus_name(connection_, bus_name_);
  // The name itself is kept, as take_name_again() asks for it; the flag makes a second release do
  // nothing.
  name_owned_ = false;
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

NameRequest BusExport::take_name_again() {
  if (!published() || bus_name_.empty()) return NameRequest::failed;
  return request_name(bus_name_);
}

void BusExport::withdraw() {
  // The name goes first, while the object is still registered, so that the name does not outlast
  // its methods. Clearing it below makes take_name_again() fail until a name is owned anew.
  release_name();
  for (const guint registration : registrations_)
    g_dbus_connection_unregister_object(connection_, registration);
  registrations_.clear();
  bus_name_.clear();
}

void BusExport::emit(const char* interface, const char* signal, GVariant* parameters) const {
  if (!published()) {
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  g_dbus_connection_emit_signal(connection_, nullptr, object_path_, interface, signal, parameters,
                                nullptr);
}

void BusExport::emit_properties_changed(const char* interface, GVariant* changed) const {
  // The array ends at once: no property is listed as changed without its value. The @ in the
  // format takes `changed` as a ready-made value, and its reference if floating.
  const char* invalidated[] = {nullptr};
  emit("org.freedesktop.DBus.Properties", "PropertiesChanged",
       g_variant_new("(s@a{sv}^as)", interface, changed, invalidated));
}

const BusInterface* BusExport::find(std::string_view interface) const {
  const auto found = std::ranges::find_if(
      interfaces_, [interface](const BusInterface& entry) { return entry.name == interface; });
  return found == interfaces_.end() ? nullptr : &*found;
}

void BusExport::on_method_call(GDBusConnection*, const gchar*, const gchar*,
                               const gchar* interface_name, const gchar* method_name,
                               GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self) {
  // GDBus has answered calls that the introspection data does not name, and
  // those whose arguments do not match, itself.
  const BusInterface* interface = static_cast<BusExport*>(self)->find(interface_name);
  // The empty iterator only gives both branches one type; the test below looks at the interface
  // first and so never compares it.
  const auto method =
      interface ? std::ranges::find_if(interface->methods,
                                       [method_name](const BusMethod& entry) {
                                         return std::string_view(entry.name) == method_name;
                                       })
                : std::vector<BusMethod>::const_iterator{};
  if (!interface || method == interface->methods.end()) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No method %s", method_name);
    return;
  }
  // A copy: what it does may end the export. The caller hears back once
  // it is done.
  if (const auto run = method->run) run(parameters);
  // A null value sends the empty tuple, and the call consumes the invocation. Nothing of the
  // export is touched from here on, as `run` may have ended it.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* BusExport::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                     const gchar* interface_name, const gchar* property_name,
                                     GError** error, gpointer self) {
  const BusInterface* interface = static_cast<BusExport*>(self)->find(interface_name);
  GVariant* value =
      interface && interface->read_property ? interface->read_property(property_name) : nullptr;
  // GDBus needs an error with a null value, whether the interface, its reader or the property is
  // absent.
  if (!value)
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s",
                property_name);
  return value;
}

gboolean BusExport::on_set_property(GDBusConnection*, const gchar*, const gchar*,
                                    const gchar* interface_name, const gchar* property_name,
                                    GVariant* value, GError** error, gpointer self) {
  const BusInterface* interface = static_cast<BusExport*>(self)->find(interface_name);
  // The writer sets the error itself when it refuses; the one below is for an interface without a
  // writer.
  if (interface && interface->write_property)
    return interface->write_property(property_name, value, error) ? TRUE : FALSE;
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s is read-only",
              property_name);
  return FALSE;
}

}  // namespace nelv::platform
