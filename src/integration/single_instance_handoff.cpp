#include "integration/single_instance_handoff.hpp"

#include <algorithm>
#include <span>

#include "core/config.hpp"
#include "core/window_labels.hpp"
#include "integration/command_line_actions.hpp"
#include "integration/logic/single_instance_names.hpp"
#include "platform/single_instance.hpp"

namespace nelv::integration {

void bring_main_to_front(platform::App& app) {
  const auto main = app.window(core::kMainLabel);
  if (!main) return;
  main->present();
}

std::unique_ptr<platform::Service> make_single_instance() {
  auto names = single_instance_names(core::kApplicationIdentifier);
  return std::make_unique<platform::SingleInstance>(
      std::move(names.bus_name), std::move(names.object_path),
      [](platform::App& app, const std::vector<std::string>& argv, const std::string&) {
        const auto args = std::span(argv).subspan(std::min<std::size_t>(argv.size(), 1));
        const auto action = command_line_action(args);
        const auto* actions = app.service<CommandLineActions>();
        if (action && actions) {
          actions->perform(app, *action);
        } else {
          bring_main_to_front(app);
        }
      });
}

}  // namespace nelv::integration
