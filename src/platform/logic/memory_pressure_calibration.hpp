#pragma once
// The memory-pressure settings the shell gives the web engine's processes,
// worked out from the site's own footprint as the engine measures it (the
// private dirty anonymous memory of its web process).
//
// The engine reads the settings once, when the web context is made, which is
// before any page of this run has loaded: the footprint is the one the
// previous run measured and left in the cache directory, and a first run (or
// an unreadable record) uses a default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nelv::platform {

struct MemoryPressureValues {
  // The engine's memory limit for a web process, in its MB (2^20 bytes).
  unsigned limit_mb = 0;
  // Fractions of the limit: above the first the engine releases its caches,
  // above the second it also discards compiled script code and collects.
  double conservative = 0.5;
  double strict = 0.6;
  // 0: the engine never ends a web process for its size.
  double kill = 0.0;
  double poll_seconds = 5.0;
};

// The footprint a first run assumes: about what the site's page holds
// settled, so that the first run is not without the release either.
inline constexpr std::uint64_t kDefaultFootprintBytes = 16ull << 20;
// A record outside these bounds is not a footprint this shell measured.
inline constexpr std::uint64_t kLeastFootprintBytes = 4ull << 20;
inline constexpr std::uint64_t kGreatestFootprintBytes = 4ull << 30;

// The limit is a quarter over the footprint, so that the page at its settled
// size is above the strict fraction and the engine releases at every poll
// (what keeps a playing page's garbage down on this engine); the strict
// fraction's share is the footprint's three quarters.
MemoryPressureValues calibrated_memory_pressure(std::optional<std::uint64_t> footprint_bytes);

// The record of a measured footprint: its bytes in decimal and a newline.
std::string footprint_record_text(std::uint64_t bytes);
// None for a record that is not one, or that lies outside the bounds above.
std::optional<std::uint64_t> parse_footprint_record(std::string_view text);

}  // namespace nelv::platform
