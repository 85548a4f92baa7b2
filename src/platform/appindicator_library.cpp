/*
 * Tries each candidate library in order and returns the function pointers of the first with the
 * three required symbols, or an error joining one reason per name.
 */
#include "platform/appindicator_library.hpp"

#include <dlfcn.h>

#include "platform/logic/library_symbol.hpp"

namespace nelv::platform {

std::expected<AppIndicatorLibrary, std::string> load_appindicator(
    std::span<const char* const> names) {
  std::string failures;
  for (const char* name : names) {
    // RTLD_NOW makes an unresolved function fail here, where the next name can still be tried, not
    // at a later call.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      failures += failures.empty() ? "" : "; ";
      failures += dlerror();
      continue;
    }
    AppIndicatorLibrary loaded;
    if (resolve_symbol(library, "app_indicator_new_with_path", loaded.new_with_path) &&
        resolve_symbol(library, "app_indicator_set_status", loaded.set_status) &&
        resolve_symbol(library, "app_indicator_set_menu", loaded.set_menu)) {
      // The result is ignored on purpose: a library lacking only this function is still accepted.
      resolve_symbol(library, "app_indicator_set_secondary_activate_target",
                     loaded.set_secondary_activate_target);
      return loaded;
    }
    failures += failures.empty() ? "" : "; ";
    failures += std::string(name) + " lacks the AppIndicator functions";
    dlclose(library);
  }
  return std::unexpected("no AppIndicator library could be loaded: " + failures);
}

}  // namespace nelv::platform
