#pragma once
// Survives the death of the engine's process behind a window's page (a crash,
// the kernel's out-of-memory killer): the page is loaded again, quietly, as
// long as CrashBudget allows.

#include "platform/window.hpp"

namespace nelv::integration {

void recover_page_after_engine_death(platform::Window& window);

}  // namespace nelv::integration
