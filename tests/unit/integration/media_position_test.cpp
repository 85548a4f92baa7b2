/*
 * Checks the arithmetic that carries a stated playback position forward in time, the test for a
 * seek built on it, and the MessageRate limiter. Stated positions are seconds in floating point,
 * while clock times and computed positions are whole microseconds, and times are passed in, so
 * nothing here waits.
 */
#include "integration/logic/media_position.hpp"

#include <gtest/gtest.h>

#include "integration/logic/message_rate.hpp"

namespace nelv::integration {
namespace {

TEST(MediaPosition, AdvancesWithTheRateWhilePlayingOnly) {
  const struct {
    const char* name;
    // Holds duration, position and rate, then the clock time they were stated at, then whether it
    // plays. Stated at 1 s with position 10 and rate 1, the track is at 12.5 s when the clock
    // reads 3.5 s.
    PositionAnchor anchor;
    std::int64_t now_us;
    std::int64_t expected;
  } cases[] = {
      {"paused stays", {{100, 10, 1}, 0, false}, 5'000'000, 10'000'000},
      {"playing advances", {{100, 10, 1}, 1'000'000, true}, 3'500'000, 12'500'000},
      {"double rate", {{100, 10, 2}, 0, true}, 1'000'000, 12'000'000},
      {"backwards", {{100, 10, -1}, 0, true}, 4'000'000, 6'000'000},
      {"stops at the end", {{100, 99, 1}, 0, true}, 5'000'000, 100'000'000},
      {"stops at the start", {{100, 1, -1}, 0, true}, 5'000'000, 0},
      {"clock before the anchor", {{100, 10, 1}, 5'000'000, true}, 1'000'000, 10'000'000},
  };
  for (const auto& c : cases) EXPECT_EQ(position_at(c.anchor, c.now_us), c.expected) << c.name;
}

TEST(MediaPosition, SeekIsAJumpAwayFromWhereTheTrackHadGot) {
  // Five seconds on, this anchor has reached 15 s. A statement of 14.5 is exactly half a second
  // off and still counts as no seek.
  const PositionAnchor playing{{100, 10, 1}, 0, true};
  const struct {
    const char* name;
    double next_position;
    std::int64_t now_us;
    bool seek;
  } cases[] = {
      {"restated on pause", 15.2, 5'000'000, false},
      {"forward", 40, 5'000'000, true},
      {"back to the start", 0, 5'000'000, true},
      {"slightly behind", 14.5, 5'000'000, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_seek(playing, {100, c.next_position, 1}, c.now_us), c.seek) << c.name;
}

TEST(MessageRate, AllowsABurstThenTheSteadyRate) {
  // A burst of three, then ten a second, so an emptied allowance gains one place every 100'000
  // microseconds.
  MessageRate rate(3, 10);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.take(0)) << i;
  EXPECT_FALSE(rate.take(0));
  EXPECT_EQ(rate.wait_us(0), 100'000);
  EXPECT_FALSE(rate.take(99'000));
  EXPECT_TRUE(rate.take(100'000));
  EXPECT_FALSE(rate.take(100'000));
  // A long quiet spell refills to the burst, no further.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.take(60'000'000)) << i;
  // A minute at ten a second would be worth hundreds of places, yet the fourth take is refused.
  EXPECT_FALSE(rate.take(60'000'000));
}

}  // namespace
}  // namespace nelv::integration
