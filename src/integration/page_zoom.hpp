#pragma once
// The zoom of main's page, kept: the user steps it with the keys and Ctrl+wheel
// (window_keys), the web view keeps it across reloads and a new engine
// process, and a file in the configuration directory across starts.

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/web_page.hpp"

namespace nelv::integration {

class PageZoom {
 public:
  // Applies the saved zoom to `page`. A bad file is said once on standard
  // error; it stays as it is until the user zooms.
  static std::shared_ptr<PageZoom> attach(platform::WebPage& page);

  PageZoom(platform::WebPage& page, std::optional<std::filesystem::path> config_directory);
  PageZoom(const PageZoom&) = delete;
  PageZoom& operator=(const PageZoom&) = delete;

  void zoom_in();
  void zoom_out();
  void reset();
  // The wheel with Ctrl: one step per notch, away from the user zooms in.
  void turn(int notches);

 private:
  void set(int percent);

  platform::WebPage& page_;
  std::optional<std::filesystem::path> config_directory_;  // none: nothing kept
  int percent_;
};

}  // namespace nelv::integration
