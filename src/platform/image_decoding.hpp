#pragma once
// Pictures from outside (a track's cover) turned into pixels, within bounds:
// a small file can describe a huge picture, so its size is read first, and
// a large one is made smaller while it is read, never held whole.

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
// system has) of at most `max_source_side` pixels a side, scaled to fit
// within `max_side` keeping its proportions. A PNG is scaled row by row as
// it is read; a JPEG is read at the smallest of its own reduced sizes that
// is not smaller than the result. The error says what is wrong with the
// bytes.
std::expected<DecodedImage, std::string> decode_image(std::span<const unsigned char> bytes,
                                                      int max_side, int max_source_side);

struct EncodedImage {
  std::string bytes;
  const char* extension;  // "png" for a picture with transparency, else "jpg"
};

// Any thread. The picture as a file: PNG where it has an alpha channel,
// else JPEG.
std::expected<EncodedImage, std::string> encode_image(const DecodedImage& image);

}  // namespace nelv::platform
