/*
 * Saves the tray image as a PNG in a temporary directory that the returned object holds, and turns
 * each failure into a message for the caller.
 */
#include "platform/tray_icon_file.hpp"

#include <glib.h>

#include <cstdlib>
#include <system_error>

#include "platform/gobject_ptr.hpp"
#include "platform/logic/temp_dir.hpp"

namespace nelv::platform {
namespace {

// Accepts only an absolute path to an existing directory: with `run/user` or an unset variable the
// system's temporary directory is used. The error_code overload keeps a failed lookup from
// throwing.
std::filesystem::path runtime_base() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime && *runtime == '/' && std::filesystem::is_directory(runtime, error)) return runtime;
  return g_get_tmp_dir();
}

}  // namespace

std::expected<std::unique_ptr<TrayIconFile>, std::string> TrayIconFile::write(GdkPixbuf* image) {
  if (!image) return std::unexpected("there is no icon image for the tray");

  auto directory = TempDir::create(runtime_base(), "tray-icon-");
  if (!directory) {
    return std::unexpected("cannot create the tray icon directory in " + runtime_base().string() +
                           ": " + directory.error().message());
  }
  // The object owns the directory before the save starts, so a failed save destroys both on
  // return.
  std::unique_ptr<TrayIconFile> file(new TrayIconFile(std::move(*directory)));

  // A failed write may leave a partial file behind for the destructor to remove.
  file->path_ = file->directory_.path() / "icon.png";
  GError* raw_error = nullptr;
  if (!gdk_pixbuf_save(image, file->path_.c_str(), "png", &raw_error, nullptr)) {
    GErrorPtr error(raw_error);
    return std::unexpected("cannot write the tray icon " + file->path_.string() + ": " +
                           error_text(error.get()));
  }
  return file;
}

}  // namespace nelv::platform
