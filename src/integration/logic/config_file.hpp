#pragma once
// The small files the shell keeps in its configuration directory: read with
// a bound, written whole.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace nelv::integration {

struct ConfigFileError {
  bool missing = false;  // nothing of that name: no error worth telling
  std::string message;   // names the file and what is wrong with it
};

// The whole content of a regular file of at most `max_size` bytes. The file
// is opened without blocking, so that a FIFO or a device put in its place
// cannot hold up the caller; it is refused like a file that is too large.
std::expected<std::string, ConfigFileError> read_config_file(const std::filesystem::path& path,
                                                             std::size_t max_size);

// Creates `directory` and its missing parents, then replaces the file `name`
// in it whole, in one step (write_file_atomically): an interrupted save keeps
// the previous file.
std::expected<void, std::string> save_config_file(const std::filesystem::path& directory,
                                                  std::string_view name, std::string_view content);

}  // namespace nelv::integration
