#pragma once
// How each load of a window's page ended, told once per load: the page-load
// notifications of Window also fire for the failure page WebKit shows in place
// of a page it could not load, which is not a load of its own here.

#include <functional>
#include <string>

#include "platform/window.hpp"

namespace nelv::platform {

struct LoadOutcome {
  bool failed = false;
  std::string uri;
  // The failure's GLib error domain name and code; empty and 0 on success.
  std::string error_domain;
  int error_code = 0;
};

// `handler` runs on the GUI thread for as long as the window's web view lives.
void watch_load_outcomes(Window& window, std::function<void(const LoadOutcome&)> handler);

}  // namespace nelv::platform
