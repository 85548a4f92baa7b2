#pragma once
// Downloading an offered package into memory and checking its signature.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "update/logic/channel/update_offer.hpp"
#include "update/logic/update_error.hpp"

namespace nelv::update {

// The length of a chunk just received and the whole length when the server
// gave one. The bytes themselves stay in the one buffer.
using ChunkNotification =
    std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;
using CompletionNotification = std::function<void()>;

// Downloads the offer's package and verifies its minisign signature against
// the configured key. A prehashed signature is hashed while the bytes
// arrive, so the check adds no second pass over the package. Blocks the
// calling thread.
std::expected<std::vector<unsigned char>, UpdateError> download_and_verify(
    const UpdateOffer& offer, const ChunkNotification& on_chunk,
    const CompletionNotification& on_complete);

}  // namespace nelv::update
