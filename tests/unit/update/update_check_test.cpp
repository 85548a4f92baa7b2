#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace nelv::update {
namespace {

TEST(UpdateCheck, ExecutablePathIsTheAppImageOrThisProgramResolved) {
  EXPECT_EQ(find_executable_path("/opt/NelvMusic.AppImage"),
            std::filesystem::path("/opt/NelvMusic.AppImage"));
  const auto own = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(find_executable_path(nullptr), own);
  EXPECT_EQ(find_executable_path(""), own);
}

TEST(UpdateCheck, CreationNeedsAnEndpointAndTheExecutablePath) {
  const UpdateError path_error{UpdateErrorKind::FileSystem, "No such file or directory"};
  struct Case {
    std::vector<std::string> endpoints;
    std::expected<std::filesystem::path, UpdateError> executable;
    std::optional<UpdateError> error;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "/opt/NelvMusic.AppImage", UpdateError{UpdateErrorKind::EndpointListEmpty, {}}},
           {{}, std::unexpected(path_error), UpdateError{UpdateErrorKind::EndpointListEmpty, {}}},
           {{"https://updates.example/latest.json"}, std::unexpected(path_error), path_error},
           {{"https://updates.example/latest.json"}, "/opt/NelvMusic.AppImage", std::nullopt},
       }) {
    const UpdateContext environment{
        {c.endpoints, "key"}, {1, 56, 6}, c.executable, BundleKind::AppImage};
    auto checker = UpdateCheck::create(environment);
    if (c.error) {
      ASSERT_FALSE(checker);
      EXPECT_EQ(checker.error(), *c.error);
    } else {
      EXPECT_TRUE(checker);
    }
  }
}

}  // namespace
}  // namespace nelv::update
