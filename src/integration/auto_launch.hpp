#pragma once
// Launch at login the freedesktop way: an entry in $HOME/.config/autostart
// that the session starts. The feature is on exactly when the entry exists.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace nelv::integration {

// $HOME/.config/autostart for the given home directory. XDG_CONFIG_HOME is
// deliberately not consulted: the entry must stay where earlier versions put
// it. Fails when the home directory is unknown (empty).
std::expected<std::filesystem::path, std::string> autostart_directory(std::string_view home);

class AutoLaunch {
 public:
  // Fixes the launch path for this process: APPIMAGE when the program runs
  // from an AppImage, else the running executable. Fails when the
  // executable's path cannot be read.
  static std::expected<AutoLaunch, std::string> for_running_program(std::string app_name);

  AutoLaunch(std::string app_name, std::string launch_path);

  // True when the entry exists (following symbolic links); never an error.
  bool is_enabled() const;

  // Writes the entry, creating the autostart directory itself when missing
  // (but not $HOME/.config). The error carries the OS error.
  std::expected<void, std::string> enable() const;

  // Removes the entry; succeeds when there is none.
  std::expected<void, std::string> disable() const;

  const std::string& launch_path() const { return launch_path_; }

 private:
  std::expected<std::filesystem::path, std::string> entry_path() const;

  std::string app_name_;
  std::string launch_path_;
};

}  // namespace nelv::integration
