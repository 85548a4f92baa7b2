// The program users start. It links GLib and GIO alone, so that a start that
// only hands a command to the running shell (a desktop shortcut's `--next`,
// the launcher's actions) costs what a bus call costs: the shell, with GTK,
// WebKitGTK and the 170 libraries below them, is a module loaded only when
// no running shell answered.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "integration/command_line_actions.hpp"
#include "integration/running_shell_handoff.hpp"
#include "platform/logic/executable_path.hpp"
#include "shell/entry/run_shell.hpp"

namespace {

int cannot_start(const std::string& why) {
  std::fprintf(stderr, "nelvmusic: cannot start the shell: %s\n", why.c_str());
  return kShellFailedStatus;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nelv;
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (integration::wants_help(args)) {
    std::fputs(integration::command_line_help("nelvmusic").c_str(), stdout);
    return 0;
  }
  // A second start (a desktop shortcut's `--next`, the launcher's actions)
  // only hands its command over; one the running shell did not answer says
  // so, and only where no shell runs is the shell loaded.
  switch (integration::hand_off_to_running_shell()) {
    case platform::HandoffResult::handed_off:
      return 0;
    case platform::HandoffResult::failed:
      return platform::kHandoffFailedStatus;
    case platform::HandoffResult::no_instance:
      break;
  }

  // The module is found beside the file this process runs, as installed (or
  // inside the mounted AppImage), never through the environment or the
  // working directory, which would let another library be run as the shell.
  const auto executable = platform::running_executable_path();
  if (!executable) return cannot_start("/proc/self/exe: " + executable.error().message());
  const std::filesystem::path module =
      (executable->parent_path() / NELV_SHELL_MODULE).lexically_normal();
  // Global, as if the executable linked it: the toolkit's own modules (input
  // methods, image loaders) expect its symbols in the process's scope. The
  // module is linked with -z now (the hardening every build has), so its
  // functions are bound at this call whatever the mode asks.
  void* shell = dlopen(module.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (!shell) return cannot_start(dlerror());
  auto* run_shell = reinterpret_cast<decltype(&nelv_run_shell)>(dlsym(shell, kRunShellSymbol));
  if (!run_shell) return cannot_start(module.native() + " has no " + kRunShellSymbol);
  return run_shell(argc, argv);
}
