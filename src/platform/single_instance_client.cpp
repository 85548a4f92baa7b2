#include "platform/single_instance_client.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/diagnostics.hpp"
#include "platform/logic/handoff_decision.hpp"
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

// A running instance answers in milliseconds, from its first moments on
// the bus; one that has not answered in this long is stuck, and the user's
// key press is better told so than left waiting for GDBus's 25 s.
constexpr int kAnswerTimeoutMs = 5000;

HandoffCall call_outcome(const GError* error) {
  if (!error) return HandoffCall::answered;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
    return HandoffCall::no_owner;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT))
    return HandoffCall::timed_out;
  // The bus's answer for a call whose recipient disconnected.
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)) return HandoffCall::lost;
  return HandoffCall::refused;
}

// Asked only after a failed call. A bus that cannot be asked has no
// instance on it to wait for.
bool name_has_owner(GDBusConnection* connection, const std::string& bus_name) {
  GError* raw = nullptr;
  const GVariantPtr reply(
      g_dbus_connection_call_sync(connection, kBusService, kBusPath, kBusService, "NameHasOwner",
                                  g_variant_new("(s)", bus_name.c_str()), G_VARIANT_TYPE("(b)"),
                                  G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs, nullptr, &raw));
  const GErrorPtr error(raw);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

}  // namespace

HandoffResult hand_off_to_running_instance(const std::string& bus_name,
                                           const std::string& object_path) {
  // The connection the shell goes on with, should nobody be there.
  GDBusConnection* connection = shared_session_bus();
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
      connection, bus_name.c_str(), object_path.c_str(), kSingleInstanceInterface,
      kSingleInstanceMethod, g_variant_new("(^ass)", argv.data(), cwd.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs, nullptr, &raw));
  const GErrorPtr error(raw);
  const HandoffCall call = call_outcome(raw);
  const bool owned_after = call != HandoffCall::answered && call != HandoffCall::no_owner &&
                           name_has_owner(connection, bus_name);
  switch (decide_handoff(call, owned_after)) {
    case HandoffDecision::handed_off:
      return HandoffResult::handed_off;
    case HandoffDecision::start_normally:
      return HandoffResult::no_instance;
    case HandoffDecision::failed:
      report_to_user(handoff_failure_text(call, raw->message, kAnswerTimeoutMs));
      return HandoffResult::failed;
  }
  return HandoffResult::failed;
}

}  // namespace nelv::platform
