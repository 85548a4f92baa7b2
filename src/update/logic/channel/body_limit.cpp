/*
 * Checks a body's announced and received sizes against its limit; a size equal to the limit still
 * passes.
 */
#include "update/logic/channel/body_limit.hpp"

namespace nelv::update {

std::optional<std::string> body_limit_exceeded(const BodyLimit& limit,
                                               std::optional<std::uint64_t> announced,
                                               std::uint64_t received) {
  if (received <= limit.max_bytes && (!announced || *announced <= limit.max_bytes)) {
    return std::nullopt;
  }
  // Shifting by 20 turns bytes into MiB: 512 << 20 reads as 512.
  return "the " + std::string(limit.what) + " is larger than " +
         std::to_string(limit.max_bytes >> 20) + " MiB";
}

}  // namespace nelv::update
