#include "platform/logic/engine_collection_help.hpp"

#include <array>
#include <string_view>

namespace nelv::platform {

bool engine_lacks_run_loop_observer(unsigned major, unsigned minor) {
  return major < 2 || (major == 2 && minor < 52);
}

bool switched_on(const char* value) {
  if (!value) return true;
  constexpr std::array<std::string_view, 4> kOff{"0", "off", "no", "false"};
  for (const auto off : kOff)
    if (off == value) return false;
  return true;
}

}  // namespace nelv::platform
