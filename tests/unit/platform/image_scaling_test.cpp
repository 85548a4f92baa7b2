#include "platform/logic/image_scaling.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nelv::platform {
namespace {

TEST(ImageScaling, ASizeIsFittedWithinTheSideKeepingItsProportions) {
  const struct {
    PixelSize size;
    int max_side;
    PixelSize fitted;
  } cases[] = {
      {{4096, 4096}, 512, {512, 512}}, {{4096, 2048}, 512, {512, 256}},
      {{1000, 3000}, 512, {171, 512}}, {{512, 512}, 512, {512, 512}},
      {{20, 30}, 512, {20, 30}},       {{100000, 1}, 512, {512, 1}},
      {{1, 100000}, 512, {1, 512}},    {{513, 1}, 512, {512, 1}},
  };
  for (const auto& [size, max_side, fitted] : cases)
    EXPECT_EQ(fit_within(size, max_side), fitted) << size.width << "x" << size.height;
}

// The target pixels from rows of one channel.
std::vector<unsigned char> scaled(const std::vector<std::vector<unsigned char>>& rows,
                                  PixelSize target) {
  RowDownscaler scaler({static_cast<int>(rows[0].size()), static_cast<int>(rows.size())}, target,
                       1);
  for (const auto& row : rows) scaler.add_row(row);
  return scaler.take_pixels();
}

TEST(ImageScaling, EachTargetPixelIsTheMeanOfTheSourcePixelsOnIt) {
  // Two by two blocks.
  EXPECT_EQ(scaled({{0, 100, 10, 10}, {100, 200, 10, 30}}, {2, 1}),
            (std::vector<unsigned char>{100, 15}));
  // Three to two: the first target column takes two source columns.
  EXPECT_EQ(scaled({{30, 60, 90}, {30, 60, 90}, {0, 0, 0}}, {2, 2}),
            (std::vector<unsigned char>{45, 90, 0, 0}));
  // The same size is a copy.
  EXPECT_EQ(scaled({{1, 2}, {3, 4}}, {2, 2}), (std::vector<unsigned char>{1, 2, 3, 4}));
  // Channels are kept apart.
  RowDownscaler rgb({2, 1}, {1, 1}, 3);
  rgb.add_row(std::vector<unsigned char>{255, 0, 10, 255, 0, 30});
  EXPECT_EQ(rgb.take_pixels(), (std::vector<unsigned char>{255, 0, 20}));
}

TEST(ImageScaling, ASourceThatEndsEarlyOrRunsOnKeepsTheTargetSize) {
  RowDownscaler short_source({2, 4}, {1, 2}, 1);
  short_source.add_row(std::vector<unsigned char>{50, 50});
  EXPECT_EQ(short_source.take_pixels(), (std::vector<unsigned char>{50, 0}));
  RowDownscaler long_source({1, 2}, {1, 1}, 1);
  for (unsigned char value : {10, 30, 250, 250})
    long_source.add_row(std::vector<unsigned char>{value});
  EXPECT_EQ(long_source.take_pixels(), (std::vector<unsigned char>{20}));
  // A row shorter than said adds only what it has.
  RowDownscaler narrow({2, 1}, {1, 1}, 1);
  narrow.add_row(std::vector<unsigned char>{40});
  EXPECT_EQ(narrow.take_pixels(), (std::vector<unsigned char>{20}));
}

}  // namespace
}  // namespace nelv::platform
