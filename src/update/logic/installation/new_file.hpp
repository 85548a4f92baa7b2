#pragma once
// Writing a file that replaces the installed program.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <system_error>

#include "platform/logic/file_descriptor.hpp"

namespace nelv::update {

// Opens `path` for writing as a new file. Whatever appeared at the path in
// the meantime, a link above all, is neither followed nor replaced.
std::expected<platform::UniqueFd, std::error_code> create_new_file(
    const std::filesystem::path& path);

// Gives the written file its permission bits, waits until its content is on
// the disk and closes it, so that the program is only reported installed
// once a crash can no longer take it away.
std::error_code finish_new_file(platform::UniqueFd file, mode_t permissions);

}  // namespace nelv::update
