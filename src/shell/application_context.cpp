/*
 * Builds the context in one pass: configuration first, since the package information is made from
 * it, then the platform part, filled from the configuration and from data built into the program.
 * Only the first two steps can end the build, each with its own error.
 */
#include "shell/application_context.hpp"

#include "core/config.hpp"
#include "core/embedded_assets.hpp"
#include "core/permission_set.hpp"
#include "update/logic/bundle.hpp"

namespace nelv::shell {

std::expected<ApplicationContext, std::string> build_application_context() {
  auto config = core::built_in_config();
  if (!config) return std::unexpected(config.error());
  auto package = core::built_in_package_info(*config);
  if (!package) return std::unexpected(package.error());

  platform::Context platform;
  platform.product_name = config->product_name;
  platform.identifier = config->identifier;
  platform.desktop_id = std::string(core::kDesktopEntryName);
  platform.version = config->version;
  if (const auto bundle = update::running_bundle_kind(); bundle != update::BundleKind::Unknown)
    platform.bundle_type = std::string(update::bundle_word(bundle));
  platform.permissions = core::shell_permission_set();
  // The shell publishes the one media player itself.
  platform.web_processes_on_session_bus = false;
  // Without a cache directory the record's path keeps its default and the build goes on.
  if (const auto cache = core::app_cache_directory())
    platform.web_process_footprint_record = *cache + "/web-process-footprint";
  for (const auto& page : core::embedded::pages())
    platform.assets.add(page.key, platform::CompressedPage{page.brotli, page.size});
  const core::Icon icon = core::default_window_icon();
  platform.default_window_icon = {static_cast<int>(icon.width), static_cast<int>(icon.height),
                                  icon.rgba};
  // Moved only now: the platform fields above were copied from `config`, which had to stay whole
  // until here.
  return ApplicationContext{std::move(*config), std::move(*package), std::move(platform)};
}

}  // namespace nelv::shell
