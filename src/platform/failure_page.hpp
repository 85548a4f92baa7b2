#pragma once
// Tells WebKit's own failure page apart from the loads it stands in for.

#include <webkit2/webkit2.h>

namespace nelv::platform {

// WebKit follows a failed load with a load of its own failure page. Fed every
// load event of a web view, this tells which of them belong to that page.
class FailurePageTracker {
 public:
  void load_failed(const GError* error);
  bool is_failure_page(WebKitLoadEvent event);

 private:
  bool next_ = false;
  bool current_ = false;
};

}  // namespace nelv::platform
