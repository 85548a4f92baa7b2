/*
 * Runs pictures through decode_image, and through encode_image and back, checking size, colour,
 * memory use and the texts of refusals. Inputs are encoded by gdk-pixbuf, streamed by libpng, read
 * from the test data directory or written out as raw bytes. In the decode_image calls the first
 * number is the side to fit within and the second the longest source side accepted.
 */
#include "platform/image_decoding.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gobject_ptr.hpp"

namespace nelv::platform {
namespace {

// The span only points into the text, so callers keep the string in a variable of its own until
// decoding is done.
std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// A red picture of `width` by `height` as the desktop's own encoder writes
// `format` ("png" or "jpeg").
std::string encoded_picture(int width, int height, const char* format) {
  auto pixbuf =
      GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  // The colour is packed as RGBA: full red, no green or blue, opaque.
  gdk_pixbuf_fill(pixbuf.get(), 0xFF0000FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, &error, nullptr))
      << format;
  g_clear_error(&error);
  // GLib allocated the buffer, so its bytes are copied out before g_free.
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

TEST(ImageDecoding, APngOrJpegIsScaledToFitKeepingItsProportions) {
  for (const char* format : {"png", "jpeg"}) {
    const std::string wide = encoded_picture(400, 200, format);
    const auto image = decode_image(bytes_of(wide), 100, 4096);
    ASSERT_TRUE(image) << format << ": " << image.error();
    // The longer side decides the scale: 400 to 100 is a quarter, so 200 becomes 50.
    EXPECT_EQ(std::pair(image->width, image->height), std::pair(100, 50)) << format;
    ASSERT_GE(image->pixels.size(), 3u);
    // JPEG is lossy, so the red is checked within bounds rather than exactly.
    EXPECT_GT(image->pixels[0], 0xF0) << format;
    EXPECT_LT(image->pixels[1], 0x10) << format;
    // A small one stays as it is.
    const std::string small = encoded_picture(20, 30, format);
    const auto kept = decode_image(bytes_of(small), 100, 4096);
    ASSERT_TRUE(kept) << format << ": " << kept.error();
    EXPECT_EQ(std::pair(kept->width, kept->height), std::pair(20, 30)) << format;
  }
}

// A file that cannot be opened gives an empty string, which then fails the assertions on the
// decoded result.
std::string test_file(const char* name) {
  std::ifstream file(std::string(NELV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A grey PNG of `side` pixels a side, written a row at a time, so that
// making it takes no more memory than reading it should.
std::string streamed_png(int side) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands its output over in pieces; the callback gets `bytes` back through the io pointer
  // and appends each piece.
  png_set_write_fn(
      png, &bytes,
      [](png_structp writer, png_bytep data, std::size_t length) {
        static_cast<std::string*>(png_get_io_ptr(writer))
            ->append(reinterpret_cast<char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The same row is written `side` times. All three channels are 0x80, which makes the RGB picture
  // grey.
  std::vector<unsigned char> row(static_cast<std::size_t>(side) * 3, 0x80);
  for (int y = 0; y < side; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// How far `work` raises the peak resident memory, in KiB: run in a child
// process of its own, so nothing the tests did before counts.
long peak_growth_kib(const std::function<void()>& work) {
  // ru_maxrss is a high-water mark that does not fall when memory is freed, so the difference
  // shows the peak `work` reached even if it has released everything by then.
  int pipe_ends[2];
  EXPECT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  if (child == 0) {
    rusage before{};
    rusage after{};
    getrusage(RUSAGE_SELF, &before);
    work();
    getrusage(RUSAGE_SELF, &after);
    const long growth = after.ru_maxrss - before.ru_maxrss;
    // _exit skips the exit handlers and does not flush the stdio buffers copied from the parent,
    // which would print pending test output twice.
    _exit(write(pipe_ends[1], &growth, sizeof growth) == sizeof growth ? 0 : 1);
  }
  // The parent must close its own write end: a read sees the end of the pipe only once no writer
  // is left, so a child that died early would otherwise block it forever.
  close(pipe_ends[1]);
  long growth = -1;
  EXPECT_EQ(read(pipe_ends[0], &growth, sizeof growth), static_cast<ssize_t>(sizeof growth));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child that was killed, or that `work` ended with another status, fails the test here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return growth;
}

TEST(ImageDecoding, ALargePictureIsScaledAsItIsReadNeverHeldWhole) {
  const std::string png = streamed_png(4096);
  const std::string jpeg = encoded_picture(4096, 4096, "jpeg");
  for (const auto& [format, bytes] : {std::pair("png", &png), std::pair("jpeg", &jpeg)}) {
    const long scaled = peak_growth_kib([&bytes] {
      const auto image = decode_image(bytes_of(*bytes), 512, 4096);
      // A gtest failure recorded in the child would not reach the parent, so a wrong result is
      // reported through the exit status instead.
      if (!image || image->width != 512 || image->height != 512) _exit(2);
    });
    // What a whole decode of the same bytes takes, for scale: 48 MiB of
    // RGB pixels at least.
    const long whole = peak_growth_kib([&bytes] {
      auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes->data()),
                              bytes->size(), nullptr);
      gdk_pixbuf_loader_close(loader.get(), nullptr);
    });
    std::printf("%s of 4096x4096 (%zu bytes) to 512x512: peak grew %ld KiB; whole: %ld KiB\n",
                format, bytes->size(), scaled, whole);
    // 4096 × 4096 × 3 bytes are 49152 KiB. Reaching that shows that the measurement does see a
    // whole picture being held, which gives the small bound below its meaning.
    EXPECT_GT(whole, 48 * 1024) << format;
    // The target takes 512 × 512 × 3 bytes, or 768 KiB, and a source row 12 KiB, so 8 MiB leaves
    // room for the decoder but not for the whole picture.
    EXPECT_LT(scaled, 8 * 1024) << format;
  }
}

TEST(ImageDecoding, ScaledPixelsKeepTheirColour) {
  const std::string wide = encoded_picture(2000, 1000, "png");
  const auto image = decode_image(bytes_of(wide), 512, 4096);
  ASSERT_TRUE(image) << image.error();
  // The rowstride is exactly width times channels: rows follow each other without padding, which
  // the pixel count below relies on.
  EXPECT_EQ(std::tuple(image->width, image->height, image->channels, image->rowstride),
            std::tuple(512, 256, 3, 512 * 3));
  ASSERT_EQ(image->pixels.size(), 512u * 256 * 3);
  // The first and the last pixel are compared exactly, since PNG is lossless and the mean of equal
  // values is that value.
  for (const std::size_t at : {std::size_t{0}, image->pixels.size() - 3})
    EXPECT_EQ(std::tuple(image->pixels[at], image->pixels[at + 1], image->pixels[at + 2]),
              std::tuple(0xFF, 0, 0));
}

TEST(ImageDecoding, APictureInPassesIsReadOnlyWhenSmall) {
  for (const char* small : {"interlaced_40x20_blue.png", "progressive_40x20_blue.jpg"}) {
    const std::string bytes = test_file(small);
    const auto image = decode_image(bytes_of(bytes), 16, 4096);
    ASSERT_TRUE(image) << small << ": " << image.error();
    EXPECT_EQ(std::pair(image->width, image->height), std::pair(16, 8)) << small;
    EXPECT_LT(image->pixels[0], 0x10) << small;
    EXPECT_GT(image->pixels[2], 0xF0) << small;
  }
  // Each pass goes over the whole picture, so its decoder holds all of it.
  for (const char* large : {"interlaced_2100x2000.png", "progressive_2100x2000.jpg"}) {
    const std::string bytes = test_file(large);
    const auto refused = decode_image(bytes_of(bytes), 512, 4096);
    ASSERT_FALSE(refused) << large;
    EXPECT_EQ(refused.error(),
              "a picture in passes (interlaced or progressive) of more than 4194304 pixels is not "
              "read")
        << large;
  }
}

TEST(ImageDecoding, APictureIsWrittenAsPngWithTransparencyElseAsJpeg) {
  for (const bool alpha : {false, true}) {
    const int channels = alpha ? 4 : 3;
    // The fill also sets alpha to 0x40 in the four-channel case, so that picture is really
    // translucent.
    DecodedImage image{.width = 8,
                       .height = 4,
                       .rowstride = 8 * channels,
                       .has_alpha = alpha,
                       .channels = channels,
                       .pixels = std::vector<unsigned char>(8 * 4 * channels, 0x40)};
    const auto encoded = encode_image(image);
    ASSERT_TRUE(encoded) << encoded.error();
    EXPECT_EQ(std::string_view(encoded->extension), alpha ? "png" : "jpg");
    const auto read_back = decode_image(bytes_of(encoded->bytes), 512, 4096);
    ASSERT_TRUE(read_back) << read_back.error();
    EXPECT_EQ(std::tuple(read_back->width, read_back->height, read_back->has_alpha),
              std::tuple(8, 4, alpha));
  }
}

TEST(ImageDecoding, AHugePictureIsRefusedBeforeItsPixelsAreMade) {
  // Only 5000 pixels in all, but one side is over 4096: the limit applies to each side, not to the
  // area.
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
    // These pass the check of the first bytes and fail later, in reading, hence the different
    // message. Only its beginning is compared.
    const auto refused = decode_image(bytes_of(broken), 100, 4096);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("the picture cannot be read")) << refused.error();
  }
}

}  // namespace
}  // namespace nelv::platform
