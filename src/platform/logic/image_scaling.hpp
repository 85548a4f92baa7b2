#pragma once
// Making a picture smaller while it is read, row by row: the whole picture
// never needs to be in memory, only one of its rows and the smaller result.

#include <cstdint>
#include <span>
#include <vector>

namespace nelv::platform {

struct PixelSize {
  int width = 0;
  int height = 0;

  bool operator==(const PixelSize&) const = default;
};

// `size` scaled to fit within `max_side` a side, keeping its proportions,
// and never made larger; at least one pixel a side.
PixelSize fit_within(PixelSize size, int max_side);

// Box filter: each pixel of the target is the mean of the source pixels that
// fall on it. Source rows go in top to bottom, each `channels` bytes a pixel.
class RowDownscaler {
 public:
  // `target` at most `source` either way; `channels` 1 to 4.
  RowDownscaler(PixelSize source, PixelSize target, int channels);

  // The next source row: `source.width * channels` bytes.
  void add_row(std::span<const unsigned char> row);
  // The target's pixels, rows tightly packed, once every source row is in.
  std::vector<unsigned char> take_pixels();

 private:
  void flush_row();

  PixelSize source_;
  PixelSize target_;
  int channels_;
  int source_row_ = 0;
  int target_row_ = 0;
  int rows_summed_ = 0;
  std::vector<int> target_column_;         // of each source column
  std::vector<std::uint32_t> per_column_;  // source columns on each target column
  std::vector<std::uint64_t> sums_;        // the target row being summed
  std::vector<unsigned char> pixels_;
};

}  // namespace nelv::platform
