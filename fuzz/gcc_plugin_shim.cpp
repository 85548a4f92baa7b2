// AFL++'s GCC plugin refuses to load when the compiler's configure line is not
// the one it was built against, even for the very same GCC release: Debian
// rebuilt gcc-12 after afl++ with another package version in that line. This
// stand-in loads the real plugin and hands it the running compiler's version
// with only the configure line replaced, so a plugin for another release
// (base version, date, phase, revision) is still refused.

#include <dlfcn.h>

#include <cstdio>

#include "plugin_expectation.h"  // kRealPlugin, kExpectedConfigure

struct plugin_gcc_version {
  const char* basever;
  const char* datestamp;
  const char* devphase;
  const char* revision;
  const char* configuration_arguments;
};
struct plugin_name_args;

extern "C" {

int plugin_is_GPL_compatible;

int plugin_init(plugin_name_args* info, plugin_gcc_version* version) {
  void* real = dlopen(kRealPlugin, RTLD_NOW | RTLD_GLOBAL);
  if (!real) {
    std::fprintf(stderr, "cannot load %s: %s\n", kRealPlugin, dlerror());
    return 1;
  }
  auto* init =
      reinterpret_cast<int (*)(plugin_name_args*, plugin_gcc_version*)>(dlsym(real, "plugin_init"));
  if (!init) {
    std::fprintf(stderr, "%s has no plugin_init\n", kRealPlugin);
    return 1;
  }
  static plugin_gcc_version patched = *version;
  patched.configuration_arguments = kExpectedConfigure;
  return init(info, &patched);
}
}
