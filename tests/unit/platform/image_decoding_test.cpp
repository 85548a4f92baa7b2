#include "platform/image_decoding.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace nelv::platform {
namespace {

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(ImageDecoding, APictureIsScaledToFitKeepingItsProportions) {
  constexpr std::string_view kWide =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)"
      R"(<rect width="400" height="200" fill="#ff0000"/></svg>)";
  const auto image = decode_image(bytes_of(kWide), 100, 4096);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 100);
  EXPECT_EQ(image->height, 50);
  EXPECT_EQ(image->channels, 4);
  ASSERT_GE(image->pixels.size(), 4u);
  EXPECT_EQ(image->pixels[0], 0xFF);
  EXPECT_EQ(image->pixels[1], 0x00);
  // A small one stays as it is.
  const auto small = decode_image(bytes_of(R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                                           R"(width="20" height="30"/>)"),
                                  100, 4096);
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(std::pair(small->width, small->height), std::pair(20, 30));
}

TEST(ImageDecoding, AHugePictureOrNoPictureIsRefused) {
  const auto huge = decode_image(bytes_of(R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                                          R"(width="100000" height="10"/>)"),
                                 100, 4096);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "the picture is larger than 4096 pixels a side");
  for (const std::string_view bad : {std::string_view("not a picture at all"), std::string_view(),
                                     std::string_view("\x89PNG\r\n\x1a\n\0\0", 10)}) {
    const auto refused = decode_image(bytes_of(bad), 100, 4096);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("the picture cannot be read")) << refused.error();
  }
}

}  // namespace
}  // namespace nelv::platform
