/*
 * Moves a zoom along kZoomSteps and carries it between memory and a small JSON file. Loading reads
 * the file and then parses it; a failure in either yields kDefaultZoom, with a reason unless the
 * file was merely missing. Saving formats the number and hands it to save_config_file(). No state
 * is kept here, so the caller holds the current percent.
 */
#include "integration/logic/page_zoom.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json_document.hpp"
#include "integration/logic/config_file.hpp"
#include "platform/logic/bounded_file.hpp"

namespace nelv::integration {
namespace {

constexpr std::string_view kMember = "zoom_percent";
// The file holds a dozen bytes; anything far larger was not written by us.
constexpr std::size_t kMaxZoomFileSize = 4096;

}  // namespace

int zoom_in(int percent) {
  // upper_bound finds the first step strictly greater, so 100 and 105 both give 110.
  const auto* above = std::ranges::upper_bound(kZoomSteps, percent);
  return above == kZoomSteps.end() ? kZoomSteps.back() : *above;
}

int zoom_out(int percent) {
  // lower_bound finds the first step not less than `percent`, and the one before it is strictly
  // smaller: 100 and 95 both give 90.
  const auto* below = std::ranges::lower_bound(kZoomSteps, percent);
  return below == kZoomSteps.begin() ? kZoomSteps.front() : *(below - 1);
}

std::expected<int, std::string> parse_page_zoom(std::string_view text) {
  auto document = core::parse_json_document(text);
  if (!document) return std::unexpected("not JSON: " + document.error());
  const nlohmann::json& value = document->value;
  if (!value.is_object()) return std::unexpected("not a JSON object");
  // The parsed object keeps one value per key, so a repeat shows only in `duplicates`; repeats
  // inside nested objects do not matter.
  for (const auto& duplicate : document->duplicates)
    if (document->depth_of(duplicate) == 0 && duplicate.key == kMember)
      return std::unexpected("\"zoom_percent\" is given twice");
  const auto member = value.find(kMember);
  if (member == value.end()) return std::unexpected("no \"zoom_percent\"");
  if (!member->is_number_integer())
    return std::unexpected("\"zoom_percent\" is not a whole number");
  const auto percent = member->get<std::int64_t>();
  // Compared in 64 bits, before the cast to int, so that a huge number cannot be narrowed into the
  // range.
  if (percent < kZoomSteps.front() || percent > kZoomSteps.back()) {
    return std::unexpected("\"zoom_percent\" is not from " + std::to_string(kZoomSteps.front()) +
                           " to " + std::to_string(kZoomSteps.back()));
  }
  return static_cast<int>(percent);
}

std::string format_page_zoom(int percent) {
  return nlohmann::json{{kMember, percent}}.dump() + "\n";
}

SavedZoom load_page_zoom_file(const std::filesystem::path& config_directory) {
  const auto text =
      platform::read_bounded_file(config_directory / kPageZoomFileName, kMaxZoomFileSize);
  if (!text) {
    if (text.error().missing) return {};
    return {kDefaultZoom, text.error().message};
  }
  auto percent = parse_page_zoom(*text);
  if (!percent) {
    return {kDefaultZoom, (config_directory / kPageZoomFileName).native() + ": " + percent.error()};
  }
  return {*percent, std::nullopt};
}

std::expected<void, std::string> save_page_zoom_file(const std::filesystem::path& config_directory,
                                                     int percent) {
  return save_config_file(config_directory, kPageZoomFileName, format_page_zoom(percent));
}

}  // namespace nelv::integration
