#include "shell/application_context.hpp"

#include "shell/core/embedded_assets.hpp"

namespace nelv {

std::expected<ApplicationContext, std::string> build_application_context() {
  auto config = built_in_config();
  if (!config) return std::unexpected(config.error());
  auto package = built_in_package_info(*config);
  if (!package) return std::unexpected(package.error());

  platform::Context platform;
  platform.product_name = config->product_name;
  platform.identifier = config->identifier;
  for (const auto& page : embedded::pages())
    platform.assets.add(page.key, platform::CompressedPage{page.brotli, page.size});
  const Icon icon = default_window_icon();
  platform.default_window_icon = {static_cast<int>(icon.width), static_cast<int>(icon.height),
                                  icon.rgba};
  return ApplicationContext{std::move(*config), std::move(*package), std::move(platform)};
}

}  // namespace nelv
