#include "platform/single_instance_client.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/logic/utf8.hpp"
#include "platform/session_bus.hpp"

namespace nelv::platform {
namespace {

// The arguments as the process was started, program path first. They are
// read back from the kernel because the toolkit, once it has started, has
// taken its own options out of argv.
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

HandoffResult hand_off_to_running_instance(const std::string& bus_name,
                                           const std::string& object_path) {
  const auto address = session_bus_address();
  if (!address || !*address) return HandoffResult::no_instance;
  const auto connection = connect_session_bus(**address);
  if (!connection) return HandoffResult::no_instance;
  const std::vector<std::string> arguments = own_arguments();
  std::vector<const char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const std::string cwd = working_directory();
  GError* raw = nullptr;
  // Never started by the bus: only a running instance counts.
  const GVariantPtr reply(g_dbus_connection_call_sync(
      connection.get(), bus_name.c_str(), object_path.c_str(), kSingleInstanceInterface,
      kSingleInstanceMethod, g_variant_new("(^ass)", argv.data(), cwd.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &raw));
  const GErrorPtr error(raw);
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  // Any other answer came from an instance that is there, whatever it said.
  const bool nobody = g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  return nobody ? HandoffResult::no_instance : HandoffResult::handed_off;
}

}  // namespace nelv::platform
