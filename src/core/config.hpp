#pragma once
// The shell's built-in configuration: identity, package information, page
// security policy, updater settings and the default window icon. Nothing here
// is read from a file, the environment or the command line.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/semver.hpp"

namespace nelv::core {

inline constexpr std::string_view kProductName = "NelvMusic";
inline constexpr std::string_view kApplicationIdentifier = "ru.nelvmusic.desktop";
// The installed desktop entry is nelvmusic.desktop; desktops match windows and
// media players to it by this name.
inline constexpr std::string_view kDesktopEntryName = "nelvmusic";

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
};

struct UpdateSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of the minisign public key file
};

struct SecurityPolicy {
  std::optional<std::string> csp;      // none: pages carry no policy
  std::optional<std::string> dev_csp;  // none
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  bool isolation = false;  // plain model: no isolation frame
};

struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const unsigned char> rgba;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  SecurityPolicy security;
  UpdateSettings updater;
};

// The service site origin: an HTTPS origin without a trailing slash.
std::string shell_url();

// The mini-player page's address: the origin followed by its path.
std::string mini_player_url();

// How the shell watches the web engine's process behind the site's pages:
// how often it reads its memory, when after the site's first load it takes
// its footprint, how long playback stands still before a shown page may be
// loaded again, and the least headroom of its budget over the footprint.
struct WebProcessWatch {
  int check_seconds = 0;
  int footprint_seconds = 0;
  int quiet_seconds = 0;
  int paused_seconds = 0;
  std::uint64_t headroom_bytes = 0;
};
WebProcessWatch web_process_watch();

// How long a window that shows none of it waits between loads of the site
// after a failure for want of a network.
int hidden_site_retry_seconds();

// Reads the built-in values. Fails only when the version does not parse.
std::expected<Config, std::string> built_in_config();
std::expected<PackageInfo, std::string> built_in_package_info(const Config& config);
Icon default_window_icon();

// The application's configuration directory: XDG_CONFIG_HOME when it is set
// and absolute, else HOME/.config, joined with the identifier. `home` is the
// home directory as the caller determined it (empty when unknown).
std::expected<std::string, std::string> config_directory(const char* xdg_config_home,
                                                         std::string_view home,
                                                         std::string_view identifier);

// The same, read from the process environment and the user database.
std::expected<std::string, std::string> app_config_directory();
// The application's cache directory the same way: XDG_CACHE_HOME, else
// HOME/.cache, joined with the identifier.
std::expected<std::string, std::string> app_cache_directory();

// Where the shell keeps what it may lose, as the configuration directory
// with XDG_CACHE_HOME and HOME/.cache.
std::expected<std::string, std::string> app_cache_directory();

// HOME, or the account's home directory from the user database; empty when
// neither yields one.
std::string home_directory();

}  // namespace nelv::core
