#pragma once
// The immutable bundle the application runs with: configuration, package
// information and what the platform needs (own pages, window icon, the
// commands pages may send).

#include <expected>
#include <string>

#include "platform/context.hpp"
#include "shell/core/config.hpp"

namespace nelv {

struct ApplicationContext {
  Config config;
  PackageInfo package;
  platform::Context platform;
};

std::expected<ApplicationContext, std::string> build_application_context();

}  // namespace nelv
