#pragma once
// What the shell serves on the session bus: one object, described by its
// introspection data, under a well-known name it owns. The glue lives here;
// a service hands over a table of its interfaces (their methods and what
// reads their properties) and keeps its own logic apart from the bus.
//
// On the process's shared connection (see shared_session_bus()), on the GUI
// thread.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/session_bus.hpp"

namespace nelv::platform {

struct BusMethod {
  const char* name;
  // Told with the call's arguments, which GDBus has checked against the
  // introspection data; the empty reply goes out after it.
  std::function<void(GVariant* parameters)> run;
};

struct BusInterface {
  const char* name;
  std::vector<BusMethod> methods;
  // The value of a property (a floating reference), or null for one the
  // interface does not have.
  std::function<GVariant*(std::string_view property)> read_property;
  // Sets a writable property (which the introspection data says it is);
  // false with `error` set when the value is not taken. Unset: none is.
  std::function<bool(std::string_view property, GVariant* value, GError** error)> write_property;
};

class BusExport {
 public:
  // `introspection` describes `interfaces`, each by its name.
  BusExport(const char* object_path, const char* introspection,
            std::vector<BusInterface> interfaces);
  // Unregisters the object; the name goes with the object, if still held.
  ~BusExport();
  BusExport(const BusExport&) = delete;
  BusExport& operator=(const BusExport&) = delete;

  // Registers the object on the shared connection; false without a bus or
  // when the path is taken. The object is in place before any name is asked
  // for, so a call that finds the name always finds the methods too.
  bool publish();
  // Asks for a well-known name, without queueing for it (see
  // request_bus_name()). Once owned, the name is the object's.
  NameRequest request_name(const std::string& name);
  // Gives the name back, so that the next process to ask becomes its
  // owner, and sends what is queued before the process goes.
  void release_name();
  // Asks for the name given back again.
  NameRequest take_name_again();
  // Unregisters the object and gives its name back: the process goes on
  // without the service.
  void withdraw();

  bool published() const { return registrations_.size() > 0; }
  const std::string& bus_name() const { return bus_name_; }
  // Sends a signal of the object to every listener.
  void emit(const char* interface, const char* signal, GVariant* parameters) const;
  // PropertiesChanged for `interface`, with `changed` (an a{sv}).
  void emit_properties_changed(const char* interface, GVariant* changed) const;

 private:
  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* object_path,
                             const gchar* interface_name, const gchar* method_name,
                             GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* object_path,
                                   const gchar* interface_name, const gchar* property_name,
                                   GError** error, gpointer self);
  static gboolean on_set_property(GDBusConnection*, const gchar* sender, const gchar* object_path,
                                  const gchar* interface_name, const gchar* property_name,
                                  GVariant* value, GError** error, gpointer self);
  const BusInterface* find(std::string_view interface) const;

  const char* object_path_;
  const char* introspection_;
  std::vector<BusInterface> interfaces_;
  GDBusConnection* connection_ = nullptr;
  std::vector<guint> registrations_;
  std::string bus_name_;
  bool name_owned_ = false;
};

}  // namespace nelv::platform
