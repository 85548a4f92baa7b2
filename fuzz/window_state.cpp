// The window state file: any text is either read whole or refused with a
// reason, and what is read is written back to the same records.

#include "check.hpp"
#include "integration/logic/window_state_json.hpp"

using namespace nelv;
using namespace nelv::integration;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto states = parse_window_states(fuzz::as_text(data, size));
  if (!states) {
    fuzz::check(!states.error().empty(), "a refused file says why");
    return 0;
  }
  const std::string written = format_window_states(*states);
  auto reread = parse_window_states(written);
  fuzz::check(reread.has_value(), "a written file reads back");
  fuzz::check(*reread == *states, "a written file holds the same records");
  fuzz::check(format_window_states(*reread) == written, "writing is stable");
  return 0;
}
