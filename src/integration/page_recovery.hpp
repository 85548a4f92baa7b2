#pragma once
// Survives the death of the engine's process behind a window's page (a crash,
// the kernel's out-of-memory killer): the page is loaded again, quietly, as
// long as CrashBudget allows.

#include "platform/web_page.hpp"

namespace nelv::integration {

void recover_page_after_engine_death(platform::WebPage& page);

}  // namespace nelv::integration
