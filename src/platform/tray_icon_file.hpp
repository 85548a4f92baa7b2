#pragma once
// Indicator hosts draw the icon themselves and take it as a file name, so the
// image lives as a PNG in a directory of our own that only we can read, and
// both go away with this object.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/logic/temp_dir.hpp"

namespace nelv::platform {

class TrayIconFile {
 public:
  // Writes `image` into a fresh mode-0700 directory under $XDG_RUNTIME_DIR
  // (or the temporary directory when that is not usable).
  static std::expected<std::unique_ptr<TrayIconFile>, std::string> write(GdkPixbuf* image);

  TrayIconFile(const TrayIconFile&) = delete;
  TrayIconFile& operator=(const TrayIconFile&) = delete;

  const std::filesystem::path& directory() const { return directory_.path(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TrayIconFile(TempDir directory) : directory_(std::move(directory)) {}

  TempDir directory_;
  std::filesystem::path path_;
};

}  // namespace nelv::platform
