// The shell's entry, in the module the launcher loads when no running shell
// took its start: assembles the shell and runs it.
#include "shell/entry/run_shell.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/application.hpp"
#include "platform/diagnostics.hpp"
#include "platform/logic/named_thread.hpp"
#include "shell/application_context.hpp"
#include "shell/services.hpp"
#include "shell/setup.hpp"

namespace {

constexpr std::size_t kContextThreadStack = std::size_t{8} * 1024 * 1024;

}  // namespace

int nelv_run_shell(int argc, char** argv) {
  using namespace nelv;
  platform::discard_library_output();

  // The context first: the services are made from it.
  std::expected<shell::ApplicationContext, std::string> context = std::unexpected("not built");
  auto started = platform::run_on_named_thread("nelv-context", kContextThreadStack, [&context] {
    context = shell::build_application_context();
  });
  if (!started) {
    platform::report_to_user("unable to create thread with 8MiB stack: " + started.error());
    return kShellFailedStatus;
  }
  if (!context) {
    platform::report_to_user(context.error());
    platform::report_to_user("the generated application context failed during creation");
    std::_Exit(kShellFailedStatus);
  }

  shell::Services services(*context);
  platform::AppBuilder builder;
  services.register_with(builder);
  builder.setup([&context, &services](platform::App& app) {
    return shell::setup_shell(app, *context, services);
  });

  auto code = builder.run(context->platform, argc, argv);
  if (!code) {
    using Stage = platform::RunError::Stage;
    platform::report_to_user(code.error().stage == Stage::setup
                                 ? "Failed to setup app: " + code.error().message
                                 : "error while running application: " + code.error().message);
  }
  // Detached work may still be under way (an update check in its TLS
  // handshake), and the libraries' exit-time teardown would pull their state
  // from under it. Whatever must outlive the process the exit hooks have
  // already written, so the process ends here without that teardown.
  std::fflush(nullptr);
  std::_Exit(code ? *code : kShellFailedStatus);
}
