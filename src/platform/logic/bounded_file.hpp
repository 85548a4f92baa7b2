#pragma once
// Reading a small file that someone else may have put in place: a bound on
// its size, and no wait on something that is not a regular file.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace nelv::platform {

struct BoundedFileError {
  bool missing = false;  // nothing of that name: no error worth telling
  std::string message;   // names the file and what is wrong with it
};

// The whole content of a regular file of at most `max_size` bytes. The file
// is opened without blocking, so that a FIFO or a device put in its place
// cannot hold up the caller; it is refused like a file that is too large.
std::expected<std::string, BoundedFileError> read_bounded_file(const std::filesystem::path& path,
                                                               std::size_t max_size);

}  // namespace nelv::platform
