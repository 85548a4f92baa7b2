/*
 * Supplies the shell's settings from values fixed at build time and works out the user's
 * directories. The version is kept as text in the configuration and parsed wherever its parts are
 * needed, with a parse error passed back to the caller. The directory functions all end in
 * xdg_directory, which only composes a path and neither creates it nor checks that it exists.
 */
#include "core/config.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "build_values.hpp"
#include "core/embedded_assets.hpp"

namespace nelv::core {

std::string shell_url() { return build::kSiteOrigin; }

std::string mini_player_url() { return shell_url() + "/desktop/mini-player"; }

WebProcessWatch web_process_watch() {
  return {build::kWebProcessCheckSeconds, build::kWebProcessFootprintSeconds,
          build::kWebProcessQuietSeconds,
          static_cast<std::uint64_t>(build::kWebProcessHeadroomMib) << 20};
}

std::expected<Config, std::string> built_in_config() {
  Config config;
  config.product_name = std::string(kProductName);
  config.version = build::kVersion;
  config.identifier = std::string(kApplicationIdentifier);
  config.frontend_dist = std::string(kFrontendDist);
  config.updater.endpoints = {build::kUpdateEndpoint};
  config.updater.pubkey = build::kUpdaterPublicKey;
  config.bundle.targets = {"deb", "rpm", "appimage"};
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  // Parsed only to reject a bad version early; the result is dropped and the text is kept.
  if (auto version = parse_semver(config.version); !version)
    return std::unexpected("invalid version `" + config.version + "`: " + version.error());
  return config;
}

std::expected<PackageInfo, std::string> built_in_package_info(const Config& config) {
  // Parsed again, because the caller may pass a configuration that did not come from
  // built_in_config.
  auto version = parse_semver(config.version);
  if (!version) return std::unexpected(version.error());
  return PackageInfo{
      .name = config.product_name,
      .version = *version,
      .authors = "",
      .description = "NelvMusic desktop shell \u2014 webview around the existing web frontend",
      .crate_name = "nelv-desktop",
  };
}

Icon default_window_icon() {
  // The size must match the embedded pixels: 32 by 32 at four bytes each is 4096 bytes. The span
  // refers to that data and does not own it.
  return Icon{.width = 32, .height = 32, .rgba = embedded::window_icon_rgba};
}

std::string home_directory() {
  // An empty HOME counts as unset; any other value is taken as it is, even a relative one.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, hence the fallback size.
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, and only found tells the two apart. The
  // entry's strings lie in buffer, so the path is copied into the returned string before buffer
  // goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  return {};
}

namespace {

std::expected<std::string, std::string> xdg_directory(const char* xdg_value, std::string_view home,
                                                      std::string_view home_relative,
                                                      std::string_view identifier) {
  std::string base;
  // A relative or empty value is ignored, as the XDG specification asks, and the home directory is
  // used instead. With home /home/a and .config the result is
  // /home/a/.config/ru.nelvmusic.desktop.
  if (xdg_value && xdg_value[0] == '/') {
    base = xdg_value;
  } else if (!home.empty()) {
    base = std::string(home) + "/" + std::string(home_relative);
  } else {
    // Fails rather than build a path from an empty home, which would point at the root directory.
    return std::unexpected("unknown path");
  }
  return base + "/" + std::string(identifier);
}

}  // namespace

std::expected<std::string, std::string> config_directory(const char* xdg_config_home,
                                                         std::string_view home,
                                                         std::string_view identifier) {
  return xdg_directory(xdg_config_home, home, ".config", identifier);
}

std::expected<std::string, std::string> app_config_directory() {
  // The temporary string from home_directory lives until the call has returned, so passing it as a
  // view is sound; the result owns its text.
  return config_directory(std::getenv("XDG_CONFIG_HOME"), home_directory(), kApplicationIdentifier);
}

std::expected<std::string, std::string> app_cache_directory() {
  return xdg_directory(std::getenv("XDG_CACHE_HOME"), home_directory(), ".cache",
                       kApplicationIdentifier);
}

}  // namespace nelv::core
