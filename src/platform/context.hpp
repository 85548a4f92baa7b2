#pragma once
// What an application is run with: its name and version, its own pages, its
// icon and the commands its pages may send.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/logic/asset_table.hpp"
#include "platform/logic/permissions.hpp"

namespace nelv::platform {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> pixels;  // rows top to bottom, 4 bytes a pixel
};

struct Context {
  std::string product_name;
  std::string identifier;
  // The desktop entry's name without ".desktop": the windows' application id.
  std::string desktop_id;
  std::string version;
  std::optional<std::string> bundle_type;  // how the program was packaged, when it was
  AssetTable assets;
  RgbaImage default_window_icon;
  PermissionSet permissions;
  // False keeps the web processes off the session bus (see
  // web_process/off_session_bus.cpp); the application's own process stays on it.
  bool web_processes_on_session_bus = true;
  // Where the site's footprint in the web engine's measure is left for the
  // next run's memory-pressure settings (web_context_memory.cpp); empty:
  // the engine's defaults.
  std::filesystem::path web_process_footprint_record;
};

}  // namespace nelv::platform
