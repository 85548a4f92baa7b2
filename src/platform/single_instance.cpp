#include "platform/single_instance.hpp"

#include <cstdio>
#include <cstdlib>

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
      handoff_(std::move(handoff)),
      bus_(object_path_.c_str(), kIntrospection,
           {{kSingleInstanceInterface,
             {{kSingleInstanceMethod, [this](GVariant* parameters) { handed(parameters); }}},
             {}}}) {}

SingleInstance::~SingleInstance() = default;

std::expected<void, std::string> SingleInstance::start(App& app) {
  app_ = &app;
  auto address = session_bus_address();
  if (!address) return std::unexpected(address.error());
  if (!*address || !bus_.publish()) return {};
  const auto reply = bus_.request_name(bus_name_);
  if (reply == NameRequest::taken && hand_off() == HandoffResult::no_instance) {
    // The owner quit in the meantime: this start goes on without the
    // service, as the next start will find it alone.
    return {};
  }
  if (reply != NameRequest::owner) bus_.withdraw();
  return {};
}

void SingleInstance::exit(App&) { bus_.release_name(); }

void SingleInstance::exit_abandoned(App&) {
  // Nobody else should hold the name meanwhile; if somebody does, this
  // process goes on as one started without the service.
  if (bus_.published() && bus_.take_name_again() != NameRequest::owner) bus_.withdraw();
}

HandoffResult SingleInstance::hand_off() {
  bus_.withdraw();
  const HandoffResult result = hand_off_to_running_instance(bus_name_, object_path_);
  if (result == HandoffResult::no_instance) return result;
  // No other service has started and no window exists yet, so there is
  // nothing else to tell before the process ends.
  std::fflush(nullptr);
  std::exit(result == HandoffResult::handed_off ? 0 : kHandoffFailedStatus);
}

void SingleInstance::handed(GVariant* parameters) {
  gchar** raw_argv = nullptr;
  const gchar* cwd = nullptr;
  g_variant_get(parameters, "(^as&s)", &raw_argv, &cwd);
  const GStrvPtr strv(raw_argv);
  const std::vector<std::string> argv(strv.get(), strv.get() + g_strv_length(strv.get()));
  handoff_(*app_, argv, cwd);
}

}  // namespace nelv::platform
