#pragma once
// An opaque colour in sRGB, 8 bits a channel.

#include <cstdint>

namespace nelv::platform {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

}  // namespace nelv::platform
