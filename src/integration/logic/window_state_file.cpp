#include "integration/logic/window_state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

#include "integration/logic/atomic_file.hpp"
#include "integration/logic/window_state_json.hpp"
#include "platform/logic/file_descriptor.hpp"
#include "platform/logic/os_error_text.hpp"

namespace nelv::integration {
namespace {

// The file holds a few hundred bytes; anything far larger was not written by us.
constexpr std::size_t kMaxStateFileSize = 1 << 20;

// Only a regular file of sane size is read. The file is opened without
// blocking, so that a FIFO or a device put in its place cannot hold up the
// start; it is then passed over like a missing file.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) > kMaxStateFileSize) {
    return std::nullopt;
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count == 0) return content;
    // A file that grows while it is read is still held to the bound.
    if (count > 0 && content.size() + static_cast<std::size_t>(count) > kMaxStateFileSize) {
      return std::nullopt;
    }
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

WindowStateMap load_window_state_file(const std::filesystem::path& config_directory) {
  const auto text = read_whole_file(config_directory / kWindowStateFileName);
  if (!text) return {};
  auto states = parse_window_states(*text);
  return states ? std::move(*states) : WindowStateMap{};
}

std::expected<void, std::string> save_window_state_file(
    const std::filesystem::path& config_directory, const WindowStateMap& states) {
  std::error_code error;
  std::filesystem::create_directories(config_directory, error);
  if (error) {
    return std::unexpected(
        platform::os_error_text("cannot create", config_directory.native(), error.value()));
  }
  return write_file_atomically(config_directory / kWindowStateFileName,
                               format_window_states(states));
}

}  // namespace nelv::integration
