#pragma once
// Writing the small files the shell keeps in its configuration directory
// (they are read with platform::read_bounded_file).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace nelv::integration {

// Creates `directory` and its missing parents, then replaces the file `name`
// in it whole, in one step (write_file_atomically): an interrupted save keeps
// the previous file.
std::expected<void, std::string> save_config_file(const std::filesystem::path& directory,
                                                  std::string_view name, std::string_view content);

}  // namespace nelv::integration
