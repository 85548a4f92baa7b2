#pragma once
// The main window's page zoom: the steps a browser offers, and the file in
// the configuration directory that keeps the user's choice across starts.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nelv::integration {

// In percent of the page's own size, as browsers show them.
inline constexpr std::array<int, 13> kZoomSteps{50,  67,  75,  80,  90,  100, 110,
                                                125, 150, 175, 200, 250, 300};
inline constexpr int kDefaultZoom = 100;
inline constexpr std::string_view kPageZoomFileName = ".page-zoom.json";

// The next step above or below `percent`, which need not be a step itself
// (a hand-edited file); at either end the end stays.
int zoom_in(int percent);
int zoom_out(int percent);

// `{"zoom_percent": 125}`; any whole number from the smallest step to the
// largest is a zoom. Members of other names are passed over.
std::expected<int, std::string> parse_page_zoom(std::string_view text);
std::string format_page_zoom(int percent);

struct SavedZoom {
  int percent = kDefaultZoom;
  // Why the file was not used (the default stands); none when it was, or
  // when there was no file.
  std::optional<std::string> problem;
};
SavedZoom load_page_zoom_file(const std::filesystem::path& config_directory);
std::expected<void, std::string> save_page_zoom_file(const std::filesystem::path& config_directory,
                                                     int percent);

}  // namespace nelv::integration
