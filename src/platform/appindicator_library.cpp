#include "platform/appindicator_library.hpp"

#include <dlfcn.h>

namespace nelv::platform {
namespace {

template <typename Function>
bool resolve(void* library, const char* symbol, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, symbol));
  return function != nullptr;
}

}  // namespace

std::expected<AppIndicatorLibrary, std::string> load_appindicator(
    std::span<const char* const> names) {
  std::string failures;
  for (const char* name : names) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      failures += failures.empty() ? "" : "; ";
      failures += dlerror();
      continue;
    }
    AppIndicatorLibrary loaded;
    if (resolve(library, "app_indicator_new_with_path", loaded.new_with_path) &&
        resolve(library, "app_indicator_set_status", loaded.set_status) &&
        resolve(library, "app_indicator_set_menu", loaded.set_menu))
      return loaded;
    failures += failures.empty() ? "" : "; ";
    failures += std::string(name) + " lacks the AppIndicator functions";
    dlclose(library);
  }
  return std::unexpected("no AppIndicator library could be loaded: " + failures);
}

}  // namespace nelv::platform
