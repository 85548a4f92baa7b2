#include "platform/logic/jpeg_frame.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace nelv::platform {
namespace {

std::optional<JpegFrame> frame_of(std::string_view bytes) {
  return jpeg_frame({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

// A frame header segment of `marker` for a picture of 0x0102 × 0x0304.
constexpr std::string_view kBaseline{"\xFF\xC0\x00\x0B\x08\x03\x04\x01\x02\x01\x01\x11\x00", 13};
constexpr std::string_view kProgressive{"\xFF\xC2\x00\x0B\x08\x03\x04\x01\x02\x01\x01\x11\x00", 13};
constexpr std::string_view kStart{"\xFF\xD8", 2};
// An APP0 segment of 16 bytes and a table that shares the frame markers' range.
constexpr std::string_view kApp0{"\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00",
                                 18};
constexpr std::string_view kHuffman{"\xFF\xC4\x00\x03\x00", 5};

TEST(JpegFrame, TheFrameHeaderGivesTheSizeAndWhetherItComesInPasses) {
  const std::string start(kStart);
  const struct {
    std::string bytes;
    std::optional<JpegFrame> frame;
  } cases[] = {
      {start + std::string(kBaseline), JpegFrame{0x0102, 0x0304, false}},
      {start + std::string(kProgressive), JpegFrame{0x0102, 0x0304, true}},
      {start + std::string(kApp0) + std::string(kHuffman) + std::string(kProgressive),
       JpegFrame{0x0102, 0x0304, true}},
      // Fill bytes before a marker, and a restart marker with no length.
      {start + "\xFF\xFF\xFF\xD0" + std::string(kBaseline), JpegFrame{0x0102, 0x0304, false}},
      // No frame before the scan, the end or the data running out.
      {start + std::string(kApp0) + std::string("\xFF\xDA\x00\x02", 4), std::nullopt},
      {start + "\xFF\xD9", std::nullopt},
      {start + std::string(kApp0).substr(0, 10), std::nullopt},
      {start + std::string(kBaseline).substr(0, 8), std::nullopt},
      // A length that points past the end, or is too short to be one.
      {start + "\xFF\xE0\xFF\xFF" + std::string(kBaseline), std::nullopt},
      {start + std::string("\xFF\xE0\x00\x01", 4) + std::string(kBaseline), std::nullopt},
      // Not a JPEG, or garbage where a marker should be.
      {"\x89PNG", std::nullopt},
      {start + "garbage", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [bytes, frame] : cases) EXPECT_EQ(frame_of(bytes), frame) << bytes.size();
}

}  // namespace
}  // namespace nelv::platform
