/*
 * Turns a measured footprint into the engine's memory limit, and writes and reads the one-number
 * record that carries a footprint between runs. The parser's result can go straight to the
 * calibration, which takes the default when it is empty.
 */
#include "platform/logic/memory_pressure_calibration.hpp"

#include <algorithm>
#include <charconv>

namespace nelv::platform {
namespace {

// The engine's megabyte is 2^20 bytes.
constexpr std::uint64_t kMegabyte = 1ull << 20;
// The limit's own bounds, in MB.
constexpr std::uint64_t kLeastLimitMb = kLeastFootprintBytes * 5 / 4 / kMegabyte;
constexpr std::uint64_t kGreatestLimitMb = kGreatestFootprintBytes * 5 / 4 / kMegabyte;

}  // namespace

MemoryPressureValues calibrated_memory_pressure(std::optional<std::uint64_t> footprint_bytes) {
  const std::uint64_t footprint = footprint_bytes.value_or(kDefaultFootprintBytes);
  // Rounded up to whole megabytes: 16 MB gives exactly 20, while 10 MB gives 12.5 and so 13.
  const std::uint64_t limit = (footprint * 5 / 4 + kMegabyte - 1) / kMegabyte;
  MemoryPressureValues values;
  values.limit_mb = static_cast<unsigned>(std::clamp(limit, kLeastLimitMb, kGreatestLimitMb));
  return values;
}

std::string footprint_record_text(std::uint64_t bytes) { return std::to_string(bytes) + "\n"; }

std::optional<std::uint64_t> parse_footprint_record(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // from_chars stops at the first non-digit without an error, so the end check is what refuses a
  // text like 12x.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (bytes < kLeastFootprintBytes || bytes > kGreatestFootprintBytes) return std::nullopt;
  return bytes;
}

}  // namespace nelv::platform
