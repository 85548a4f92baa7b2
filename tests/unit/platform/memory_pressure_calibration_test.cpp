#include "platform/logic/memory_pressure_calibration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace nelv::platform {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;

TEST(MemoryPressureCalibration, TheLimitIsAQuarterOverTheFootprintWithinBounds) {
  const struct {
    std::optional<std::uint64_t> footprint;
    unsigned limit_mb;
  } cases[] = {
      // The stand-in site's page as the engine measures it, and a heavy page.
      {14160 * 1024ull, 18},
      {16 * kMiB, 20},
      {53308 * 1024ull, 66},
      // A first run, or a record that did not read.
      {std::nullopt, 20},
      // Rounded up: the page at its footprint stays above the strict share.
      {16 * kMiB + 1, 21},
      // Outside what a record may hold, held to the bounds.
      {1, 5},
      {64ull << 30, 5120},
  };
  for (const auto& c : cases) {
    const MemoryPressureValues values = calibrated_memory_pressure(c.footprint);
    EXPECT_EQ(values.limit_mb, c.limit_mb) << c.footprint.value_or(0);
    // The settled page is above the strict share, so the engine releases at
    // every poll; it is never ended for its size.
    if (c.footprint && *c.footprint >= kLeastFootprintBytes &&
        *c.footprint <= kGreatestFootprintBytes) {
      EXPECT_GT(static_cast<double>(*c.footprint), values.strict * values.limit_mb * kMiB);
    }
    EXPECT_LT(values.conservative, values.strict);
    EXPECT_EQ(values.kill, 0.0);
    EXPECT_GT(values.poll_seconds, 0.0);
  }
}

TEST(MemoryPressureCalibration, RecordsReadBackAndOddOnesAreRefused) {
  EXPECT_EQ(footprint_record_text(14499840), "14499840\n");
  EXPECT_EQ(parse_footprint_record(footprint_record_text(14499840)), 14499840u);
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"14499840\n", 14499840},
      {"14499840", 14499840},
      {"4194304\n", 4194304},
      {"4194303\n", std::nullopt},     // below the least footprint
      {"4294967297\n", std::nullopt},  // above the greatest
      {"99999999999999999999999\n", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"14499840\n\n", std::nullopt},
      {" 14499840\n", std::nullopt},
      {"14499840 kB\n", std::nullopt},
      {"-14499840\n", std::nullopt},
      {"0x1000000\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_footprint_record(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace nelv::platform
