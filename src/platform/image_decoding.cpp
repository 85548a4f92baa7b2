#include "platform/image_decoding.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "platform/gobject_ptr.hpp"

namespace nelv::platform {
namespace {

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
  const double scale =
      std::min(1.0, static_cast<double>(bounds->max_side) / std::max(width, height));
  if (scale < 1.0)
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                               std::max(1, static_cast<int>(std::lround(height * scale))));
}

// The formats read, known by their first bytes. A picture from the web
// never gets to pick its loader: SVG would bring a whole XML and CSS engine
// and the other loaders (TIFF, ICO, XPM …) decades-old parsers, for no
// cover anyone serves.
struct Format {
  std::string_view magic;
  const char* mime_type;
};
constexpr std::array<Format, 2> kFormats{{
    {{"\x89PNG\r\n\x1a\n", 8}, "image/png"},
    {"\xFF\xD8\xFF", "image/jpeg"},
}};

const char* mime_type_of(std::span<const unsigned char> bytes) {
  const std::string_view start(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const auto& format : kFormats)
    if (start.starts_with(format.magic)) return format.mime_type;
  return nullptr;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_image(std::span<const unsigned char> bytes,
                                                      int max_side, int max_source_side) {
  const char* mime_type = mime_type_of(bytes);
  if (!mime_type) return std::unexpected("the picture is not a PNG or a JPEG, the only ones read");
  GError* raw = nullptr;
  auto loader =
      GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_mime_type(mime_type, &raw));
  GErrorPtr loader_error(raw);
  raw = nullptr;
  if (!loader)
    return std::unexpected(std::string("no loader for ") + mime_type + ": " +
                           error_text(loader_error.get()));
  Bounds bounds{max_side, max_source_side};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &bounds);
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw);
  GErrorPtr write_error(raw);
  raw = nullptr;
  // Closed either way, so that the loader lets go of what it holds.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw);
  GErrorPtr close_error(raw);
  if (bounds.too_large)
    return std::unexpected("the picture is larger than " + std::to_string(max_source_side) +
                           " pixels a side");
  if (!written || !closed)
    return std::unexpected("the picture cannot be read: " +
                           error_text(write_error ? write_error.get() : close_error.get()));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return std::unexpected("the picture cannot be read: no 8-bit pixels");
  DecodedImage image{.width = gdk_pixbuf_get_width(pixbuf),
                     .height = gdk_pixbuf_get_height(pixbuf),
                     .rowstride = gdk_pixbuf_get_rowstride(pixbuf),
                     .has_alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE,
                     .channels = gdk_pixbuf_get_n_channels(pixbuf)};
  const auto* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.pixels.assign(pixels, pixels + gdk_pixbuf_get_byte_length(pixbuf));
  return image;
}

}  // namespace nelv::platform
