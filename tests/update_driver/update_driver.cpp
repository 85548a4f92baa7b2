// update_driver check      runs start_update_run(app, user_initiated = true)
//                          in a GUI application holding the UpdateService service;
//                          it keeps running after the run has ended.
// update_driver download   checks, downloads and verifies the offered
//                          package without a GUI and prints, as JSON, how
//                          long the download and verification took and the
//                          process's resident memory before and at its peak
//                          (only the peak when the download fails, whose
//                          error goes to the error output).
//
// Both use the configuration built into this build (endpoint, key, version).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "core/config.hpp"
#include "platform/application.hpp"
#include "platform/logic/http_client.hpp"
#include "update/logic/bundle.hpp"
#include "update/logic/verification/package_download.hpp"
#include "update/update_check.hpp"
#include "update/update_run.hpp"
#include "update/update_service.hpp"

namespace {

using namespace nelv;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

int fail(std::string_view what, const update::UpdateError& error) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(),
               error.text().c_str());
  return 1;
}

int run_check(const core::Config& config, const core::SemVer& version, char* program) {
  update::UpdateService updater(config.updater, version);
  platform::AppBuilder builder;
  builder.add_service(updater);
  builder.setup([&updater](platform::App& app) -> std::expected<void, std::string> {
    update::start_update_run(app, updater, true);
    return {};
  });
  platform::Context context;
  context.product_name = config.product_name;
  context.identifier = config.identifier;
  const core::Icon icon = core::default_window_icon();
  context.default_window_icon = {static_cast<int>(icon.width), static_cast<int>(icon.height),
                                 icon.rgba};
  char* argv[] = {program, nullptr};
  auto code = builder.run(std::move(context), 1, argv);
  if (!code) {
    std::fprintf(stderr, "update_driver: %s\n", code.error().message.c_str());
    return 1;
  }
  return *code;
}

int run_download(const core::Config& config, const core::SemVer& version) {
  const update::UpdateContext context{config.updater, version,
                                      update::find_executable_path(std::getenv("APPIMAGE")),
                                      update::running_bundle_kind()};
  auto checker = update::UpdateCheck::create(context);
  if (!checker) return fail("checker", checker.error());
  auto offer = checker->check();
  if (!offer) return fail("check", offer.error());
  if (!*offer) {
    std::fprintf(stderr, "check: no newer release\n");
    return 1;
  }

  const long rss_before = status_kib("VmRSS");
  const auto started = std::chrono::steady_clock::now();
  auto package = update::download_and_verify(**offer, {}, {});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  if (!package) {
    // How much memory a refused or broken download took matters as well.
    std::printf("{\"peak_rss_kib\": %ld}\n", status_kib("VmHWM"));
    return fail("download", package.error());
  }
  std::printf(
      "{\"seconds\": %.4f, \"bytes\": %zu, \"rss_before_kib\": %ld, \"peak_rss_kib\": %ld}\n",
      took.count(), package->size(), rss_before, status_kib("VmHWM"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 2 ? argv[1] : "";
  auto config = core::built_in_config();
  auto package = config ? core::built_in_package_info(*config) : std::unexpected(config.error());
  if (!package) {
    std::fprintf(stderr, "update_driver: %s\n", package.error().c_str());
    return 1;
  }
  if (mode == "check") return run_check(*config, package->version, argv[0]);
  if (mode == "download") return run_download(*config, package->version);
  std::fprintf(stderr, "usage: update_driver check|download\n");
  return 2;
}
