#include "platform/single_instance.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/logic/utf8.hpp"
#include "platform/session_bus.hpp"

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

// The arguments as the process was started, program path first. They are
// read back from the kernel because the toolkit has already taken its own
// options out of argv.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    // The handoff carries text only: bytes that are not UTF-8 become U+FFFD, so
    // an odd argument never stops the running instance from being brought up.
    arguments.push_back(to_utf8_lossy(std::string_view(all).substr(start, end - start)));
    start = end + 1;
  }
  return arguments;
}

// Empty when the directory cannot be read (it may have been deleted under
// us) or is not UTF-8: a path with replaced bytes would name another place.
std::string working_directory() {
  std::string buffer(256, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return g_utf8_validate(buffer.data(), static_cast<gssize>(buffer.size()), nullptr)
             ? buffer
             : std::string();
}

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
  if (reply == NameRequest::taken) hand_off();
  if (reply != NameRequest::owner) bus_.withdraw();
  return {};
}

void SingleInstance::exit(App&) { bus_.release_name(); }

void SingleInstance::exit_abandoned(App&) {
  // Nobody else should hold the name meanwhile; if somebody does, this
  // process goes on as one started without the service.
  if (bus_.published() && bus_.take_name_again() != NameRequest::owner) bus_.withdraw();
}

void SingleInstance::hand_off() {
  bus_.withdraw();
  if (GDBusConnection* connection = shared_session_bus()) {
    const std::vector<std::string> arguments = own_arguments();
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const std::string cwd = working_directory();
    // Whatever the running instance answers, this process has nothing more to do.
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection, bus_name_.c_str(), object_path_.c_str(), kSingleInstanceInterface,
        kSingleInstanceMethod, g_variant_new("(^ass)", argv.data(), cwd.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  }
  // No other service has started and no window exists yet, so there is
  // nothing else to tell before the process ends.
  std::fflush(nullptr);
  std::exit(0);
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
