#include "integration/logic/window_state_file.hpp"

#include "integration/logic/config_file.hpp"
#include "integration/logic/window_state_json.hpp"
#include "platform/logic/bounded_file.hpp"

namespace nelv::integration {
namespace {

// The file holds a few hundred bytes; anything far larger was not written by us.
constexpr std::size_t kMaxStateFileSize = 1 << 20;

}  // namespace

WindowStateMap load_window_state_file(const std::filesystem::path& config_directory) {
  const auto text =
      platform::read_bounded_file(config_directory / kWindowStateFileName, kMaxStateFileSize);
  if (!text) return {};
  auto states = parse_window_states(*text);
  return states ? std::move(*states) : WindowStateMap{};
}

std::expected<void, std::string> save_window_state_file(
    const std::filesystem::path& config_directory, const WindowStateMap& states) {
  return save_config_file(config_directory, kWindowStateFileName, format_window_states(states));
}

}  // namespace nelv::integration
