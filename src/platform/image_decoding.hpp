#pragma once
// Pictures from outside (a track's cover) turned into pixels, within bounds:
// a small file can describe a huge picture, so its size is read first.

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace nelv::platform {

struct DecodedImage {
  int width = 0;
  int height = 0;
  int rowstride = 0;
  bool has_alpha = false;
  int channels = 0;  // 3 or 4, 8 bits each
  std::vector<unsigned char> pixels;
};

// Any thread. Decodes a PNG or a JPEG (nothing else, whatever loaders the
// system has) of at most `max_source_side` pixels a side, scaled to fit within `max_side` keeping
// its proportions. The error says what is wrong with the bytes.
std::expected<DecodedImage, std::string> decode_image(std::span<const unsigned char> bytes,
                                                      int max_side, int max_source_side);

}  // namespace nelv::platform
