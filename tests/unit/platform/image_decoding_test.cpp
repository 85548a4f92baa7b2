#include "platform/image_decoding.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/gobject_ptr.hpp"

namespace nelv::platform {
namespace {

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// A red picture of `width` by `height` as the desktop's own encoder writes
// `format` ("png" or "jpeg").
std::string encoded_picture(int width, int height, const char* format) {
  auto pixbuf =
      GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), 0xFF0000FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, &error, nullptr))
      << format;
  g_clear_error(&error);
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

TEST(ImageDecoding, APngOrJpegIsScaledToFitKeepingItsProportions) {
  for (const char* format : {"png", "jpeg"}) {
    const std::string wide = encoded_picture(400, 200, format);
    const auto image = decode_image(bytes_of(wide), 100, 4096);
    ASSERT_TRUE(image) << format << ": " << image.error();
    EXPECT_EQ(std::pair(image->width, image->height), std::pair(100, 50)) << format;
    ASSERT_GE(image->pixels.size(), 3u);
    EXPECT_GT(image->pixels[0], 0xF0) << format;
    EXPECT_LT(image->pixels[1], 0x10) << format;
    // A small one stays as it is.
    const std::string small = encoded_picture(20, 30, format);
    const auto kept = decode_image(bytes_of(small), 100, 4096);
    ASSERT_TRUE(kept) << format << ": " << kept.error();
    EXPECT_EQ(std::pair(kept->width, kept->height), std::pair(20, 30)) << format;
  }
}

TEST(ImageDecoding, AHugePictureIsRefusedBeforeItsPixelsAreMade) {
  const std::string huge = encoded_picture(5000, 1, "png");
  const auto refused = decode_image(bytes_of(huge), 100, 4096);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the picture is larger than 4096 pixels a side");
}

TEST(ImageDecoding, AnythingButPngOrJpegIsRefused) {
  // Each would find a loader of its own on most systems.
  const std::string_view other_formats[] = {
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="30"/>)",
      R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="2" height="3"/>)",
      "GIF89a\x01\x00\x01\x00\x00\x00\x00;",
      "BM not really a bitmap",
      "not a picture at all",
      "",
  };
  for (const std::string_view bytes : other_formats) {
    const auto refused = decode_image(bytes_of(bytes), 100, 4096);
    ASSERT_FALSE(refused) << bytes;
    EXPECT_EQ(refused.error(), "the picture is not a PNG or a JPEG, the only ones read") << bytes;
  }
  // The right first bytes with nothing readable after them.
  for (const std::string_view broken :
       {std::string_view("\x89PNG\r\n\x1a\n\0\0", 10), std::string_view("\xFF\xD8\xFF\xE0")}) {
    const auto refused = decode_image(bytes_of(broken), 100, 4096);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("the picture cannot be read")) << refused.error();
  }
}

}  // namespace
}  // namespace nelv::platform
