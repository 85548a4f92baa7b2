/*
 * Joins file access with the JSON reader and writer to load and save the window states. A load
 * reports no failure and gives an empty map instead, while a save returns its error.
 */
#include "integration/window_state_file.hpp"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <system_error>

#include "integration/atomic_file.hpp"
#include "integration/os_error.hpp"
#include "integration/window_state_json.hpp"
#include "platform/file_descriptor.hpp"

namespace nelv {
namespace {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string content;
  char buffer[8192];
  // A read may bring fewer bytes than the buffer holds, so only a count of 0 ends the file: 10000
  // bytes can come as 8192, 1808 and 0.
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count == 0) return content;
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
  // One faulty record costs all of them, since the parser gives either the whole map or an error.
  return states ? std::move(*states) : WindowStateMap{};
}

std::expected<void, std::string> save_window_state_file(
    const std::filesystem::path& config_directory, const WindowStateMap& states) {
  std::error_code error;
  // A directory that already exists sets no error.
  std::filesystem::create_directories(config_directory, error);
  if (error) {
    return std::unexpected(
        os_error_text("cannot create", config_directory.native(), error.value()));
  }
  return write_file_atomically(config_directory / kWindowStateFileName,
                               format_window_states(states));
}

}  // namespace nelv
