#pragma once
// What a window is made of, fixed when it is created.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/logic/colour.hpp"
#include "platform/logic/geometry.hpp"

namespace nelv::platform {

struct WindowOptions {
  std::string label;
  std::string title;
  // Either an address on the network or a path of the application's own pages.
  std::string url;
  bool url_is_app_path = false;
  // The page is not loaded at creation but at the first show or
  // Window::load_deferred(), whichever comes first.
  bool load_later = false;
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool centre = false;
  // The window's own colour, seen until the page first paints over it; the
  // toolkit theme's when unset.
  std::optional<Rgb> background;
  // The web view stays off the screen until its first document commits. A
  // web process that has no document yet paints the engine's default white,
  // which a window of a dark page's colour must never flash; the window's
  // own background shows meanwhile.
  bool page_hidden_until_commit = false;
  // The label of an earlier window whose web process this window's pages
  // share. A web process none of whose pages is visible is pinged by the
  // engine from time to time to see that it still answers; a hidden window of
  // the same site in the shown window's process costs neither those wakes nor
  // a process of its own.
  std::string shares_process_with;
  // Runs in the main frame at the start of every document, before the page's scripts.
  std::optional<std::string> initialization_script;
  // Web engine features, by identifier, turned off in this window's web view.
  std::vector<std::string> disabled_features;

  // A one-way channel for plain text from the top frame. `script` runs at the
  // start of every top-frame document in a script world of the channel's own,
  // where window.webkit.messageHandlers.<name>.postMessage(text) reaches the
  // window's data handler; the page's scripts and its frames cannot reach it.
  // Values other than text, and texts longer than `max_bytes`, are dropped.
  struct DataChannel {
    std::string name;
    std::string script;
    std::size_t max_bytes = 0;
  };
  std::optional<DataChannel> data_channel;
};

}  // namespace nelv::platform
