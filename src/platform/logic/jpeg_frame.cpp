#include "platform/logic/jpeg_frame.hpp"

#include <cstddef>

namespace nelv::platform {
namespace {

constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;

// SOF0 … SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool is_frame_header(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// SOF2, SOF6, SOF10 and SOF14.
bool is_progressive(unsigned char marker) { return (marker & 0x03) == 0x02; }

// Markers without a length: TEM and the restart markers.
bool stands_alone(unsigned char marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

std::optional<JpegFrame> jpeg_frame(std::span<const unsigned char> bytes) {
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != kStartOfImage) return std::nullopt;
  std::size_t at = 2;
  while (at + 1 < bytes.size()) {
    if (bytes[at] != 0xFF) return std::nullopt;
    const unsigned char marker = bytes[at + 1];
    // Any number of 0xFF may fill the space before a marker.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    at += 2;
    if (stands_alone(marker)) continue;
    if (marker == kEndOfImage || marker == kStartOfScan || at + 2 > bytes.size())
      return std::nullopt;
    const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
    if (length < 2 || at + length > bytes.size()) return std::nullopt;
    if (is_frame_header(marker)) {
      // Precision, then the height and the width, two bytes each.
      if (length < 7) return std::nullopt;
      const int height = (bytes[at + 3] << 8) | bytes[at + 4];
      const int width = (bytes[at + 5] << 8) | bytes[at + 6];
      return JpegFrame{width, height, is_progressive(marker)};
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace nelv::platform
