#pragma once
// The pages, resources and scripts compiled into the program by
// tools/embed_assets.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace nelv::core::embedded {

struct CompressedAsset {
  std::string_view key;                   // rooted path, e.g. "/splash.html"
  std::span<const unsigned char> brotli;  // page bytes compressed with Brotli
  std::size_t size;                       // length once decompressed
};

// The embedded asset table: exactly the frontend pages, compressed.
const std::vector<CompressedAsset>& pages();

// The default window icon: 32 x 32 pixels, RGBA, rows top to bottom.
extern const std::span<const unsigned char> window_icon_rgba;

// Marks every document of the main window as running inside the desktop
// shell (page_scripts/desktop_flag.js).
extern const std::string_view desktop_flag_script;

}  // namespace nelv::core::embedded
