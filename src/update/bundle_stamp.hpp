#pragma once
// The packaging step's half of the bundle marker: recording the package kind
// in a finished executable.

#include <expected>
#include <filesystem>
#include <string>

#include "update/bundle_kind.hpp"

namespace nelv::update {

// Overwrites the three letters of the executable's one bundle marker in place
// with those of `kind`; the file keeps its size and every other byte.
std::expected<void, std::string> stamp_bundle_file(const std::filesystem::path& executable,
                                                   BundleKind kind);

}  // namespace nelv::update
