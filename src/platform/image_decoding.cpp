#include "platform/image_decoding.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <string_view>

#include "platform/gobject_ptr.hpp"
#include "platform/logic/image_scaling.hpp"
#include "platform/logic/jpeg_frame.hpp"

namespace nelv::platform {
namespace {

// A picture in passes (an interlaced PNG, a progressive JPEG) refines the
// whole picture pass by pass, so its decoder holds all of it whatever size
// it is read at; only one of at most this many pixels is read.
constexpr std::int64_t kMaxPixelsInPasses = std::int64_t{2048} * 2048;
constexpr const char* kJpegQuality = "90";

std::string too_large(int max_source_side) {
  return "the picture is larger than " + std::to_string(max_source_side) + " pixels a side";
}

std::string too_many_in_passes() {
  return "a picture in passes (interlaced or progressive) of more than " +
         std::to_string(kMaxPixelsInPasses) + " pixels is not read";
}

std::string unreadable(std::string_view reason) {
  return "the picture cannot be read: " + std::string(reason);
}

// ---- PNG: libpng itself, row by row ----

struct PngInput {
  std::span<const unsigned char> bytes;
  std::size_t offset = 0;
  std::array<char, 128> error{};
};

void read_png_bytes(png_structp png, png_bytep out, std::size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (input->bytes.size() - input->offset < length) png_error(png, "the data ends early");
  std::memcpy(out, input->bytes.data() + input->offset, length);
  input->offset += length;
}

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
  std::strncpy(input->error.data(), message, input->error.size() - 1);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

struct PngHeader {
  PixelSize size;
  int channels = 0;
  bool interlaced = false;
  std::size_t row_bytes = 0;
};

// libpng reports an error by jumping back to the setjmp of these two
// functions; nothing in them has a destructor for the jump to skip.
bool read_png_header(png_structp png, png_infop info, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;  // NOLINT(cert-err52-cpp): libpng's only error path
  png_read_info(png, info);
  // Whatever the file holds, 8-bit RGB or RGBA comes out.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  header->interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  header->size = {static_cast<int>(png_get_image_width(png, info)),
                  static_cast<int>(png_get_image_height(png, info))};
  header->channels = png_get_channels(png, info);
  header->row_bytes = png_get_rowbytes(png, info);
  return true;
}

bool read_png_rows(png_structp png, png_bytepp rows, int count, int passes) {
  if (setjmp(png_jmpbuf(png))) return false;  // NOLINT(cert-err52-cpp): libpng's only error path
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < count; ++y) png_read_row(png, rows[y], nullptr);
  return true;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  explicit PngReader(PngInput& input)
      : png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, on_png_error, on_png_warning)) {
    if (png) info = png_create_info_struct(png);
    if (info) png_set_read_fn(png, &input, read_png_bytes);
  }
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

std::expected<DecodedImage, std::string> decode_png(std::span<const unsigned char> bytes,
                                                    int max_side, int max_source_side) {
  PngInput input{bytes};
  PngReader reader(input);
  if (!reader.info) return std::unexpected(unreadable("no memory for the reader"));
  PngHeader header;
  if (!read_png_header(reader.png, reader.info, &header))
    return std::unexpected(unreadable(input.error.data()));
  const PixelSize source = header.size;
  if (source.width <= 0 || source.height <= 0 || source.width > max_source_side ||
      source.height > max_source_side)
    return std::unexpected(too_large(max_source_side));
  if (header.channels != 3 && header.channels != 4)
    return std::unexpected(unreadable("no 8-bit RGB pixels"));
  const PixelSize target = fit_within(source, max_side);
  RowDownscaler scaler(source, target, header.channels);
  const std::int64_t pixels = std::int64_t{source.width} * source.height;
  if (header.interlaced && pixels > kMaxPixelsInPasses)
    return std::unexpected(too_many_in_passes());
  // One row, or for an interlaced picture all of them.
  const std::size_t held_rows = header.interlaced ? static_cast<std::size_t>(source.height) : 1;
  std::vector<unsigned char> buffer(header.row_bytes * held_rows);
  std::vector<png_bytep> rows(held_rows);
  for (std::size_t y = 0; y < held_rows; ++y) rows[y] = buffer.data() + y * header.row_bytes;
  if (header.interlaced) {
    if (!read_png_rows(reader.png, rows.data(), source.height, 7))
      return std::unexpected(unreadable(input.error.data()));
    for (std::size_t y = 0; y < held_rows; ++y) scaler.add_row({rows[y], header.row_bytes});
  } else {
    for (int y = 0; y < source.height; ++y) {
      if (!read_png_rows(reader.png, rows.data(), 1, 1))
        return std::unexpected(unreadable(input.error.data()));
      scaler.add_row({buffer.data(), header.row_bytes});
    }
  }
  return DecodedImage{.width = target.width,
                      .height = target.height,
                      .rowstride = target.width * header.channels,
                      .has_alpha = header.channels == 4,
                      .channels = header.channels,
                      .pixels = scaler.take_pixels()};
}

// ---- JPEG: the desktop's loader, which reads at a reduced size itself ----

struct Bounds {
  int max_side = 0;
  int max_source_side = 0;
  bool too_large = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* bounds = static_cast<Bounds*>(data);
  if (width <= 0 || height <= 0 || width > bounds->max_source_side ||
      height > bounds->max_source_side) {
    // A size of nothing makes the loader stop before it allocates anything.
    bounds->too_large = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  // libjpeg then decodes at 1/2, 1/4 or 1/8 of the size where that is still
  // at least this size, and the loader scales the rest of the way.
  const PixelSize fitted = fit_within({width, height}, bounds->max_side);
  if (fitted != PixelSize{width, height})
    gdk_pixbuf_loader_set_size(loader, fitted.width, fitted.height);
}

std::expected<DecodedImage, std::string> decode_jpeg(std::span<const unsigned char> bytes,
                                                     int max_side, int max_source_side) {
  const auto frame = jpeg_frame(bytes);
  if (!frame) return std::unexpected(unreadable("no frame header"));
  if (frame->width <= 0 || frame->height <= 0 || frame->width > max_source_side ||
      frame->height > max_source_side)
    return std::unexpected(too_large(max_source_side));
  if (frame->progressive && std::int64_t{frame->width} * frame->height > kMaxPixelsInPasses)
    return std::unexpected(too_many_in_passes());
  GError* raw = nullptr;
  auto loader =
      GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_mime_type("image/jpeg", &raw));
  GErrorPtr loader_error(raw);
  raw = nullptr;
  if (!loader)
    return std::unexpected("no loader for image/jpeg: " + error_text(loader_error.get()));
  Bounds bounds{max_side, max_source_side};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &bounds);
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw);
  GErrorPtr write_error(raw);
  raw = nullptr;
  // Closed either way, so that the loader lets go of what it holds.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw);
  GErrorPtr close_error(raw);
  if (bounds.too_large) return std::unexpected(too_large(max_source_side));
  if (!written || !closed)
    return std::unexpected(
        unreadable(error_text(write_error ? write_error.get() : close_error.get())));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return std::unexpected(unreadable("no 8-bit pixels"));
  DecodedImage image{.width = gdk_pixbuf_get_width(pixbuf),
                     .height = gdk_pixbuf_get_height(pixbuf),
                     .rowstride = gdk_pixbuf_get_rowstride(pixbuf),
                     .has_alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE,
                     .channels = gdk_pixbuf_get_n_channels(pixbuf)};
  const auto* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.pixels.assign(pixels, pixels + gdk_pixbuf_get_byte_length(pixbuf));
  return image;
}

// The formats read, known by their first bytes. A picture from the web
// never gets to pick its loader: SVG would bring a whole XML and CSS engine
// and the other loaders (TIFF, ICO, XPM …) decades-old parsers, for no
// cover anyone serves.
constexpr std::string_view kPngMagic{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view kJpegMagic{"\xFF\xD8\xFF"};

}  // namespace

std::expected<DecodedImage, std::string> decode_image(std::span<const unsigned char> bytes,
                                                      int max_side, int max_source_side) {
  const std::string_view start(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (start.starts_with(kPngMagic)) return decode_png(bytes, max_side, max_source_side);
  if (start.starts_with(kJpegMagic)) return decode_jpeg(bytes, max_side, max_source_side);
  return std::unexpected("the picture is not a PNG or a JPEG, the only ones read");
}

std::expected<EncodedImage, std::string> encode_image(const DecodedImage& image) {
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      image.pixels.data(), GDK_COLORSPACE_RGB, image.has_alpha ? TRUE : FALSE, 8, image.width,
      image.height, image.rowstride, nullptr, nullptr));
  if (!pixbuf) return std::unexpected("the picture cannot be written: no pixels");
  EncodedImage encoded{.bytes = {}, .extension = image.has_alpha ? "png" : "jpg"};
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* raw = nullptr;
  const bool saved =
      image.has_alpha
          ? gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &raw, nullptr)
          : gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "jpeg", &raw, "quality",
                                      kJpegQuality, nullptr);
  GErrorPtr error(raw);
  if (!saved) return std::unexpected("the picture cannot be written: " + error_text(error.get()));
  encoded.bytes.assign(buffer, size);
  g_free(buffer);
  return encoded;
}

}  // namespace nelv::platform
