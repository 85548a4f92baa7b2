#pragma once
// Installing a verified package the way the running program was packaged.

#include <expected>
#include <filesystem>
#include <span>
#include <vector>

#include "update/logic/bundle.hpp"
#include "update/logic/channel/update_offer.hpp"
#include "update/logic/update_error.hpp"

namespace nelv::update {

// Where an installation may put its temporary directories, in the order they
// are tried: the system's temporary directory (TMPDIR or /tmp), the user's
// cache directory (XDG_CACHE_HOME when absolute, else <home>/.cache; left out
// when neither is known), and the directory that holds the executable. Null
// or empty arguments stand for unset values.
std::vector<std::filesystem::path> temp_dir_candidates(const char* tmpdir,
                                                       const char* xdg_cache_home,
                                                       const std::filesystem::path& home,
                                                       const std::filesystem::path& executable);

// A deb or rpm build hands the package to the system's package tool; an
// AppImage (or a build of unknown kind) replaces its executable file. Blocks
// the calling thread while files are written and programs run.
std::expected<void, UpdateError> install_update(const UpdateOffer& offer,
                                                std::span<const unsigned char> package);

// For a program that updates by replacing its executable file: clears what a
// replacement that was killed midway left behind, before this process
// started (update_leftovers.hpp). Package tools clean up after themselves.
void clear_interrupted_installation(BundleKind kind, const std::filesystem::path& executable);

}  // namespace nelv::update
