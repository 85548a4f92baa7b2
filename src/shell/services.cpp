#include "shell/services.hpp"

#include "integration/launch_at_login_service.hpp"
#include "integration/media_shortcuts.hpp"

namespace nelv {

void register_services(platform::AppBuilder& builder,
                       const std::optional<ApplicationContext>& context) {
  (void)context;
  // Third and fourth, after the single-instance and window-state services.
  builder.add_service(make_global_shortcuts());
  builder.add_service(std::make_unique<LaunchAtLoginService>());
}

}  // namespace nelv
