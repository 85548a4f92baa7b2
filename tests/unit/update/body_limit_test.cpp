/*
 * Checks that a body is refused as soon as either its announced size or the bytes received exceed
 * the limit, and that the message names the body and the limit in MiB. The limit itself is
 * allowed: 512 MiB passes, one byte more does not.
 */
#include "update/logic/channel/body_limit.hpp"

#include <gtest/gtest.h>

namespace nelv::update {
namespace {

TEST(BodyLimit, RefusesWhatIsAnnouncedOrReceivedBeyondTheLimit) {
  constexpr BodyLimit kLimit{"update package", 512ull << 20};
  struct Case {
    std::optional<std::uint64_t> announced;
    std::uint64_t received;
    bool refused;
  };
  for (const Case& c : {
           Case{std::nullopt, 0, false}, Case{std::nullopt, 512ull << 20, false},
           Case{std::nullopt, (512ull << 20) + 1, true}, Case{512ull << 20, 1024, false},
           Case{(512ull << 20) + 1, 0, true},  // refused before a byte is kept
           Case{6ull << 30, 40 << 10, true}, Case{UINT64_MAX, 0, true},
           Case{100, (512ull << 20) + 1, true},  // more than announced
       }) {
    SCOPED_TRACE(testing::Message()
                 << c.announced.value_or(0) << " announced, " << c.received << " received");
    const auto exceeded = body_limit_exceeded(kLimit, c.announced, c.received);
    EXPECT_EQ(exceeded.has_value(), c.refused);
    if (exceeded) {
      EXPECT_EQ(*exceeded, "the update package is larger than 512 MiB");
    }
  }
  // 2 << 20 announces 2 MiB against a limit of 1 MiB, so it is refused with nothing received.
  EXPECT_EQ(body_limit_exceeded(kManifestBodyLimit, 2 << 20, 0),
            "the update manifest is larger than 1 MiB");
}

}  // namespace
}  // namespace nelv::update
