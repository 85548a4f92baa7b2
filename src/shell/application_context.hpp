#pragma once
// The immutable bundle the application runs with: configuration, package
// information and what the platform needs (own pages, window icon, the
// commands pages may send).

#include <expected>
#include <string>

#include "core/config.hpp"
#include "platform/context.hpp"

namespace nelv::shell {

struct ApplicationContext {
  core::Config config;
  core::PackageInfo package;
  platform::Context platform;
};

std::expected<ApplicationContext, std::string> build_application_context();

}  // namespace nelv::shell
