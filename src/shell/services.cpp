#include "shell/services.hpp"

namespace nelv {

void register_services(platform::AppBuilder& builder,
                       const std::optional<ApplicationContext>& context) {
  (void)builder;
  (void)context;
}

}  // namespace nelv
