#pragma once
// What a JPEG says of itself before any of its pixels: its size and whether
// it comes in passes (progressive), read from its frame header.

#include <optional>
#include <span>

namespace nelv::platform {

struct JpegFrame {
  int width = 0;
  int height = 0;
  // A progressive picture refines the whole picture in passes, so its
  // decoder holds all of it, whatever size it is read at.
  bool progressive = false;

  bool operator==(const JpegFrame&) const = default;
};

// The frame header of the JPEG `bytes` start with; nothing when there is
// none before the data ends or the segments do not add up.
std::optional<JpegFrame> jpeg_frame(std::span<const unsigned char> bytes);

}  // namespace nelv::platform
