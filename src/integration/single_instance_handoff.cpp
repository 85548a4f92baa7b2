/*
 * Builds the service whose callback turns a later start's arguments into one command; it keeps
 * only a reference to `commands`, which must outlive it.
 */
#include "integration/single_instance_handoff.hpp"

#include <algorithm>
#include <span>

#include "core/config.hpp"
#include "integration/logic/single_instance_names.hpp"

namespace nelv::integration {

platform::SingleInstance make_single_instance(const ShellCommands& commands) {
  auto names = single_instance_names(core::kApplicationIdentifier);
  return platform::SingleInstance(
      std::move(names.bus_name), std::move(names.object_path),
      [&commands](platform::App& app, const std::vector<std::string>& argv, const std::string&) {
        // Skips argv[0]; an empty argv gives offset 0, as subspan must not start past the end.
        const auto args = std::span(argv).subspan(std::min<std::size_t>(argv.size(), 1));
        commands.perform(app, command_for_flags(args).value_or(ShellCommand::show_main));
      });
}

}  // namespace nelv::integration
