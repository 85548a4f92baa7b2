// Process entry: assembles the shell and runs it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "integration/command_line_actions.hpp"
#include "integration/single_instance_handoff.hpp"
#include "platform/application.hpp"
#include "platform/diagnostics.hpp"
#include "platform/logic/named_thread.hpp"
#include "shell/application_context.hpp"
#include "shell/services.hpp"
#include "shell/setup.hpp"

namespace {

constexpr std::size_t kContextThreadStack = std::size_t{8} * 1024 * 1024;
constexpr int kFatalStatus = 101;

}  // namespace

int main(int argc, char** argv) {
  using namespace nelv;
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (integration::wants_help(args)) {
    std::fputs(integration::command_line_help("nelvmusic").c_str(), stdout);
    return 0;
  }
  platform::discard_library_output();
  // A second start (a desktop shortcut's `--next`, the launcher's actions)
  // only hands its command over: done before the toolkit starts and the
  // screens are probed, it answers as fast as the bus does.
  const auto handoff = integration::hand_off_to_running_shell();
  if (handoff != platform::HandoffResult::no_instance) {
    std::fflush(nullptr);
    std::_Exit(handoff == platform::HandoffResult::handed_off ? 0 : platform::kHandoffFailedStatus);
  }

  // The context first: the services are made from it.
  std::expected<shell::ApplicationContext, std::string> context = std::unexpected("not built");
  auto started = platform::run_on_named_thread("nelv-context", kContextThreadStack, [&context] {
    context = shell::build_application_context();
  });
  if (!started) {
    platform::report_to_user("unable to create thread with 8MiB stack: " + started.error());
    return kFatalStatus;
  }
  if (!context) {
    platform::report_to_user(context.error());
    platform::report_to_user("the generated application context failed during creation");
    std::_Exit(kFatalStatus);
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
  std::_Exit(code ? *code : kFatalStatus);
}
