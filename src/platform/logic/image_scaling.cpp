/*
 * Shrinks a picture by averaging blocks of source pixels in integer sums. The constructor fixes
 * which target column each source column falls on. add_row then adds each row into a single row of
 * running sums, and a row belonging to another target row first turns those sums into finished
 * pixels. take_pixels closes the last row and moves the result out, so it is called once, after
 * all the rows.
 */
#include "platform/logic/image_scaling.hpp"

#include <algorithm>
#include <cmath>

namespace nelv::platform {

PixelSize fit_within(PixelSize size, int max_side) {
  const int larger = std::max(size.width, size.height);
  if (larger <= max_side) return size;
  const double scale = static_cast<double>(max_side) / larger;
  // A 4000 by 3000 picture with a limit of 512 gets the scale 0.128 and becomes 512 by 384. The
  // floor of one matters for thin pictures: 10000 by 3 at 100 would round its height to 0.
  return {std::max(1, static_cast<int>(std::lround(size.width * scale))),
          std::max(1, static_cast<int>(std::lround(size.height * scale)))};
}

RowDownscaler::RowDownscaler(PixelSize source, PixelSize target, int channels)
    : source_(source),
      target_(target),
      channels_(channels),
      target_column_(static_cast<std::size_t>(source.width)),
      per_column_(static_cast<std::size_t>(target.width)),
      sums_(static_cast<std::size_t>(target.width) * static_cast<std::size_t>(channels)) {
  pixels_.reserve(static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height) *
                  static_cast<std::size_t>(channels));
  for (int x = 0; x < source.width; ++x) {
    // The product is taken in 64 bits because it can exceed an int. From 5 columns to 2, the
    // source columns land on 0, 0, 0, 1, 1, so the counts are 3 and 2.
    const int column = static_cast<int>(static_cast<std::int64_t>(x) * target.width / source.width);
    target_column_[static_cast<std::size_t>(x)] = column;
    ++per_column_[static_cast<std::size_t>(column)];
  }
}

void RowDownscaler::add_row(std::span<const unsigned char> row) {
  if (source_row_ >= source_.height) return;
  const int row_target =
      static_cast<int>(static_cast<std::int64_t>(source_row_) * target_.height / source_.height);
  if (row_target != target_row_) flush_row();
  target_row_ = row_target;
  const auto channels = static_cast<std::size_t>(channels_);
  for (std::size_t x = 0; x < target_column_.size() && (x + 1) * channels <= row.size(); ++x) {
    std::uint64_t* sum = &sums_[static_cast<std::size_t>(target_column_[x]) * channels];
    for (std::size_t c = 0; c < channels; ++c) sum[c] += row[x * channels + c];
  }
  ++rows_summed_;
  ++source_row_;
}

void RowDownscaler::flush_row() {
  if (rows_summed_ == 0) return;
  const auto channels = static_cast<std::size_t>(channels_);
  for (std::size_t x = 0; x < per_column_.size(); ++x) {
    const std::uint64_t count =
        std::uint64_t{per_column_[x]} * static_cast<std::uint64_t>(rows_summed_);
    for (std::size_t c = 0; c < channels; ++c) {
      std::uint64_t& sum = sums_[x * channels + c];
      // Adding half the count rounds to the nearest value: a sum of 7 over 2 pixels gives 4, not
      // 3.
      pixels_.push_back(static_cast<unsigned char>(count ? (sum + count / 2) / count : 0));
      sum = 0;
    }
  }
  rows_summed_ = 0;
}

std::vector<unsigned char> RowDownscaler::take_pixels() {
  flush_row();
  // A source that ended early leaves the rest of the picture black rather
  // than of another size than it said.
  pixels_.resize(static_cast<std::size_t>(target_.width) *
                 static_cast<std::size_t>(target_.height) * static_cast<std::size_t>(channels_));
  return std::move(pixels_);
}

}  // namespace nelv::platform
