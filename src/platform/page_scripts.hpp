#pragma once
// The scripts the framework itself runs in pages, page_scripts/*.js, embedded
// when the program is built.

#include <string_view>

namespace nelv::platform {

// The body of a function that resolves after three animation frames, by
// which the engine has painted the page's next rendering.
extern const std::string_view kAfterThreeFramesScript;

}  // namespace nelv::platform
