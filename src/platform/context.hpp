#pragma once
// What an application is run with: its name, its own pages and its icon.

#include <span>
#include <string>

#include "platform/asset_table.hpp"

namespace nelv::platform {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> pixels;  // rows top to bottom, 4 bytes a pixel
};

struct Context {
  std::string product_name;
  std::string identifier;
  AssetTable assets;
  RgbaImage default_window_icon;
};

}  // namespace nelv::platform
