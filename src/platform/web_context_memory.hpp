#pragma once
// The web context the application's pages share, made with memory-pressure
// settings of the engine where they help (see web_context_memory.cpp).

#include <webkit2/webkit2.h>

#include <filesystem>

#include "platform/gobject_ptr.hpp"

namespace nelv::platform {

// Whether the shell gives the engine memory-pressure settings of its own:
// with a place for the footprint record (`footprint_record`, where an
// earlier run left the site's footprint), on engines before 2.52, unless
// NELV_MEMORY_PRESSURE=off. Callable before the engine starts.
bool memory_pressure_settings_apply(const std::filesystem::path& footprint_record);

// With those settings where they apply, else the engine's default context.
GObjectPtr<WebKitWebContext> make_web_context(const std::filesystem::path& footprint_record);

}  // namespace nelv::platform
