/*
 * Holds one page's zoom as a whole percentage. The constructor applies the saved value, and the
 * stepping methods work out a new percentage and hand it to set(), which updates the page first
 * and then the file.
 */
#include "integration/page_zoom.hpp"

#include <algorithm>

#include "core/config.hpp"
#include "integration/logic/page_zoom.hpp"
#include "platform/diagnostics.hpp"

namespace nelv::integration {
namespace {

// The page takes a factor: 150 percent is passed as 1.5.
constexpr double kPercent = 100.0;

}  // namespace

std::shared_ptr<PageZoom> PageZoom::attach(platform::WebPage& page) {
  auto directory = core::app_config_directory();
  return std::make_shared<PageZoom>(
      page, directory ? std::optional<std::filesystem::path>(std::move(*directory)) : std::nullopt);
}

PageZoom::PageZoom(platform::WebPage& page, std::optional<std::filesystem::path> config_directory)
    : page_(page), config_directory_(std::move(config_directory)), percent_(kDefaultZoom) {
  if (!config_directory_) return;
  const SavedZoom saved = load_page_zoom_file(*config_directory_);
  if (saved.problem)
    platform::report_to_user("NelvMusic: the saved page zoom is not used (" + *saved.problem + ")");
  // Reached after a reported problem too, so saved.percent has to be usable in that case as well.
  percent_ = saved.percent;
  page_.set_zoom(percent_ / kPercent);
}

// The qualified name reaches the free function that computes the step; unqualified, it would find
// this member.
void PageZoom::zoom_in() { set(integration::zoom_in(percent_)); }

void PageZoom::zoom_out() { set(integration::zoom_out(percent_)); }

void PageZoom::reset() { set(kDefaultZoom); }

void PageZoom::turn(int notches) {
  // More notches than steps all end at the same end.
  constexpr int kSteps = static_cast<int>(kZoomSteps.size());
  notches = std::clamp(notches, -kSteps, kSteps);
  // Stepping a local copy lets a turn of three notches change the page and write the file once,
  // not three times.
  int percent = percent_;
  for (; notches > 0; --notches) percent = integration::zoom_in(percent);
  for (; notches < 0; ++notches) percent = integration::zoom_out(percent);
  set(percent);
}

void PageZoom::set(int percent) {
  // A step at either end changes nothing, and a bad file stays for the
  // user to look at until they choose a zoom.
  if (percent == percent_) return;
  // Taken before saving, so the new zoom holds for this run even when the file cannot be written.
  percent_ = percent;
  page_.set_zoom(percent_ / kPercent);
  if (!config_directory_) return;
  if (auto saved = save_page_zoom_file(*config_directory_, percent_); !saved)
    platform::report_to_user("NelvMusic: the page zoom is not kept: " + saved.error());
}

}  // namespace nelv::integration
