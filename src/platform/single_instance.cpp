#include "platform/single_instance.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/session_bus.hpp"
#include "platform/single_instance_client.hpp"

namespace nelv::platform {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.SingleInstance.DBus">
    <method name="ExecuteCallback">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

}  // namespace

SingleInstance::SingleInstance(std::string bus_name, std::string object_path, Handoff handoff)
    : bus_name_(std::move(bus_name)),
      object_path_(std::move(object_path)),
      handoff_(std::move(handoff)) {}

SingleInstance::~SingleInstance() { forget_connection(); }

std::expected<void, std::string> SingleInstance::start(App& app) {
  app_ = &app;
  auto address = session_bus_address();
  if (!address) return std::unexpected(address.error());
  if (!*address) return {};
  auto connection = connect_session_bus(**address);
  if (!connection) return {};

  // The object is in place before the name is asked for, so a call that
  // finds the name always finds the method too.
  DBusNodeInfoPtr node(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(
      connection.get(), object_path_.c_str(), node->interfaces[0], &vtable, this, nullptr, nullptr);
  connection_ = std::move(connection);
  if (!registration_) {
    forget_connection();
    return {};
  }
  const auto reply = request_bus_name(connection_.get(), bus_name_);
  if (reply == NameRequest::taken) hand_off();
  if (reply != NameRequest::owner) forget_connection();
  return {};
}

void SingleInstance::exit(App&) {
  if (!connection_) return;
  release_bus_name(connection_.get(), bus_name_);
}

void SingleInstance::exit_abandoned(App&) {
  if (!connection_) return;
  // Nobody else should hold the name meanwhile; if somebody does, this
  // process goes on as one started without the service.
  if (request_bus_name(connection_.get(), bus_name_) != NameRequest::owner) forget_connection();
}

void SingleInstance::hand_off() {
  forget_connection();
  // Whatever the running instance answers, this process has nothing more to do.
  hand_off_to_running_instance(bus_name_, object_path_);
  // No other service has started and no window exists yet, so there is
  // nothing else to tell before the process ends.
  std::fflush(nullptr);
  std::exit(0);
}

void SingleInstance::forget_connection() {
  if (!connection_) return;
  if (registration_) g_dbus_connection_unregister_object(connection_.get(), registration_);
  registration_ = 0;
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  connection_ = {};
}

void SingleInstance::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar*, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer self) {
  // GDBus checks the body against the introspection data and answers one
  // that is not (as, s) with an InvalidArgs error itself; only well-formed
  // calls of the one method reach this point.
  auto* service = static_cast<SingleInstance*>(self);
  gchar** raw_argv = nullptr;
  const gchar* cwd = nullptr;
  g_variant_get(parameters, "(^as&s)", &raw_argv, &cwd);
  const GStrvPtr strv(raw_argv);
  const std::vector<std::string> argv(strv.get(), strv.get() + g_strv_length(strv.get()));
  service->handoff_(*service->app_, argv, cwd);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace nelv::platform
