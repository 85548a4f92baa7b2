#pragma once
// Entry points of a library opened at run time (dlopen), typed as our
// declarations of them say.

#include <dlfcn.h>

namespace nelv::platform {

// Sets `function` to `symbol` of `library`; false when the library lacks it.
template <typename Function>
bool resolve_symbol(void* library, const char* symbol, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, symbol));
  return function != nullptr;
}

}  // namespace nelv::platform
