/*
 * Translates between MediaAction values and their API names through one table, indexed by the
 * enumerator's value.
 */
#include "integration/logic/media_action.hpp"

#include <array>

namespace nelv::integration {
namespace {

// Must keep the enumerators' order, since both lookups take an index for the value: seekto is 5,
// so its name stays sixth.
constexpr std::array<std::string_view, kMediaActionCount> kNames{
    "play", "pause", "stop", "previoustrack", "nexttrack", "seekto", "seekbackward", "seekforward",
};

}  // namespace

std::string_view media_action_name(MediaAction action) {
  return kNames[static_cast<std::size_t>(action)];
}

std::optional<MediaAction> media_action_named(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<MediaAction>(i);
  return std::nullopt;
}

}  // namespace nelv::integration
