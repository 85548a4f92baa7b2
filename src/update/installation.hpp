#pragma once
// Installing a verified package the way the running program was packaged.

#include <expected>
#include <span>

#include "update/update_error.hpp"
#include "update/update_offer.hpp"

namespace nelv::update {

// A deb or rpm build hands the package to the system's package tool; an
// AppImage (or a build of unknown kind) replaces its executable file. Blocks
// the calling thread while files are written and programs run.
std::expected<void, UpdateError> install_update(const UpdateOffer& offer,
                                                std::span<const unsigned char> package);

}  // namespace nelv::update
