#include "update/logic/installation/package_install.hpp"

#include <sodium.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/logic/temp_dir.hpp"
#include "platform/logic/utf8.hpp"
#include "update/logic/installation/child_process.hpp"
#include "update/logic/installation/new_file.hpp"
#include "update/logic/installation/secret_bytes.hpp"

namespace nelv::update {
namespace {

constexpr std::string_view kPasswordPrompt = "Enter your password to install the update:";

struct PlacedPackage {
  platform::TempDir dir;
  std::filesystem::path file;
};

bool write_package(const std::filesystem::path& file, std::span<const unsigned char> package) {
  auto out = create_new_file(file);
  return out && !platform::write_all(out->get(), package) &&
         !finish_new_file(std::move(*out), 0600);
}

std::optional<PlacedPackage> place_package(const PackageTool& tool,
                                           std::span<const unsigned char> package,
                                           std::span<const std::filesystem::path> candidates) {
  const std::string prefix = "nelv-update-" + std::string(tool.extension) + '-';
  for (const auto& candidate : candidates) {
    auto dir = platform::TempDir::create(candidate, prefix);
    if (!dir) continue;
    auto file = dir->path() / ("package." + std::string(tool.extension));
    if (write_package(file, package)) return PlacedPackage{std::move(*dir), std::move(file)};
  }
  return std::nullopt;
}

// The password as a dialog program gave it: its output when it succeeded,
// as UTF-8 text without white space at the ends.
std::optional<SecretBytes> password_from(const std::vector<std::string>& dialog) {
  auto output = run_for_output(dialog);
  if (!output || !*output) return std::nullopt;
  SecretBytes password = std::move(**output);
  if (!platform::is_valid_utf8(password.view())) {
    std::string text = platform::to_utf8_lossy(password.view());
    password.clear();
    password.append(text);
    sodium_memzero(text.data(), text.capacity());
  }
  password.trim();
  return password;
}

std::optional<SecretBytes> ask_password() {
  if (auto password = password_from({"zenity", "--password", "--title=Authentication Required",
                                     "--text=" + std::string(kPasswordPrompt)})) {
    return password;
  }
  return password_from({"kdialog", "--password", std::string(kPasswordPrompt)});
}

std::vector<std::string> command_line(std::initializer_list<std::string_view> front,
                                      const PackageTool& tool, const std::filesystem::path& file) {
  std::vector<std::string> argv(front.begin(), front.end());
  argv.emplace_back(tool.tool);
  argv.emplace_back(tool.option);
  argv.push_back(file.string());
  return argv;
}

std::unexpected<UpdateError> file_system_error(std::error_code error) {
  return std::unexpected(UpdateError{UpdateErrorKind::FileSystem, error.message()});
}

std::expected<void, UpdateError> install_elevated(const PackageTool& tool,
                                                  const std::filesystem::path& file) {
  if (auto installed = run_inheriting(command_line({"pkexec"}, tool, file));
      installed && *installed) {
    return {};
  }

  if (auto password = ask_password()) {
    password->append("\n");
    auto installed = run_with_password(command_line({"sudo", "-S"}, tool, file), *password);
    password->clear();
    if (!installed) return file_system_error(installed.error());
    if (*installed) return {};
  }

  // Without a password sudo may still ask on a terminal, if there is one.
  auto installed = run_inheriting(command_line({"sudo"}, tool, file));
  if (!installed) return file_system_error(installed.error());
  if (!*installed) return std::unexpected(UpdateError{UpdateErrorKind::SudoInstallFailed, {}});
  return {};
}

}  // namespace

std::expected<void, UpdateError> install_package(
    const PackageTool& tool, std::span<const unsigned char> package,
    std::span<const std::filesystem::path> candidate_dirs) {
  auto placed = place_package(tool, package, candidate_dirs);
  if (!placed) return std::unexpected(UpdateError{UpdateErrorKind::TempDirUnavailable, {}});
  return install_elevated(tool, placed->file);
}

}  // namespace nelv::update
