#include "integration/auto_launch.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/config.hpp"
#include "integration/logic/atomic_file.hpp"
#include "integration/logic/desktop_entry.hpp"
#include "platform/logic/executable_path.hpp"
#include "platform/logic/file_descriptor.hpp"
#include "platform/logic/os_error_text.hpp"
#include "platform/logic/utf8.hpp"

namespace nelv::integration {
namespace {

// False on any stat failure, not just a missing file. A link whose target is gone counts as
// missing too.
bool exists_following_links(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::expected<std::filesystem::path, std::string> autostart_directory(std::string_view home) {
  if (home.empty()) return std::unexpected(std::string("cannot determine the home directory"));
  return std::filesystem::path(home) / ".config" / "autostart";
}

std::expected<AutoLaunch, std::string> AutoLaunch::for_running_program(std::string app_name) {
  const char* appimage = ::getenv("APPIMAGE");
  // The entry is UTF-8 text: an APPIMAGE that is not cannot name the file in
  // it, and the executable is launched instead.
  if (appimage && !platform::is_valid_utf8(appimage)) appimage = nullptr;
  const auto file = platform::program_file(appimage);
  if (!file)
    return std::unexpected(
        platform::os_error_text("cannot read", "/proc/self/exe", file.error().value()));
  return AutoLaunch(std::move(app_name), platform::to_utf8_lossy(file->native()));
}

AutoLaunch::AutoLaunch(std::string app_name, std::string launch_path)
    : app_name_(std::move(app_name)), launch_path_(std::move(launch_path)) {}

std::expected<std::filesystem::path, std::string> AutoLaunch::entry_path() const {
  auto directory = autostart_directory(core::home_directory());
  if (!directory) return directory;
  return *directory / (app_name_ + ".desktop");
}

// An unknown home directory reads as disabled here, while enable and disable report it as an
// error.
bool AutoLaunch::is_enabled() const {
  const auto entry = entry_path();
  return entry && exists_following_links(*entry);
}

std::expected<void, std::string> AutoLaunch::enable() const {
  const auto entry = entry_path();
  if (!entry) return std::unexpected(entry.error());
  const std::filesystem::path directory = entry->parent_path();
  // Only the last component is created: without ~/.config there is no
  // desktop session worth starting from, and enabling must fail visibly.
  if (!exists_following_links(directory) && ::mkdir(directory.c_str(), 0777) != 0) {
    return std::unexpected(platform::os_error_text("cannot create", directory.native(), errno));
  }
  // A new file renamed over the entry: whatever stands there, a link above
  // all, is replaced and never written through.
  return write_file_atomically(*entry, autostart_entry_text(app_name_, launch_path_));
}

std::expected<void, std::string> AutoLaunch::disable() const {
  const auto entry = entry_path();
  if (!entry) return std::unexpected(entry.error());
  // Existence follows links but unlink does not: for a linked entry the link goes and its target
  // stays.
  if (exists_following_links(*entry) && ::unlink(entry->c_str()) != 0) {
    return std::unexpected(platform::os_error_text("cannot remove", entry->native(), errno));
  }
  return {};
}

}  // namespace nelv::integration
