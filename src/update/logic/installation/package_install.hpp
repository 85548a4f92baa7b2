#pragma once
// Installing a deb or rpm update with the system's package tool, which needs
// elevated rights.

#include <expected>
#include <filesystem>
#include <span>

#include "update/logic/installation/package_format.hpp"
#include "update/logic/update_error.hpp"

namespace nelv::update {

// Writes the package to a fresh directory in the first candidate that takes
// it and hands it to the tool through pkexec; failing that, through sudo
// with a password asked for by zenity or kdialog; failing that, through sudo
// alone. The directory is removed afterwards whatever the outcome. The bytes
// must already be known to be of the tool's kind.
std::expected<void, UpdateError> install_package(
    const PackageTool& tool, std::span<const unsigned char> package,
    std::span<const std::filesystem::path> candidate_dirs);

}  // namespace nelv::update
