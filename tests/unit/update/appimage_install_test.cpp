/*
 * Runs install_appimage on real files in a fresh temporary directory and looks at what it leaves
 * behind: the result, the AppImage's bytes and mode, and the backup candidates. The fixture writes
 * an old program with a known mode before each test; the test then chooses the candidate
 * directories and the new bytes. Where an installation fails, the tests check both the error and
 * what is left on disk.
 */
#include "update/logic/installation/appimage_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/logic/temp_dir.hpp"

namespace nelv::update {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

unsigned mode_of(const fs::path& path) {
  struct stat info;
  // A file that cannot be read with stat gives ~0u, which no mode masked with 07777 can equal, so
  // a missing file never passes for one with mode 0.
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : ~0u;
}

Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Backup directories the installation left in a directory.
std::vector<std::string> backups_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("nelv-update-")) {
      found.push_back(entry.path().filename());
    }
  }
  return found;
}

class AppImageInstall : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(cache_);
    std::ofstream(appimage_) << "old program";
    // 0751 differs from the 0755 expected for a file without permission bits, so finding it again
    // shows that the bits were carried over and not set to a fixed mode.
    fs::permissions(appimage_, fs::perms(0751));
  }

  // Must stay the first member: members are initialised in declaration order and the two paths
  // below are built from dir_.path().
  platform::TempDir dir_ =
      *platform::TempDir::create(fs::temp_directory_path(), "nelv-install-test-");
  fs::path appimage_ = dir_.path() / "NelvMusic.AppImage";
  fs::path cache_ = dir_.path() / "cache";
};

TEST_F(AppImageInstall, ReplacesTheFileKeepingItsPermissionBits) {
  const std::vector<fs::path> candidates{cache_, dir_.path()};
  ASSERT_TRUE(install_appimage(bytes("new program"), appimage_, candidates));
  EXPECT_EQ(read_text(appimage_), "new program");
  EXPECT_EQ(mode_of(appimage_), 0751u);
  EXPECT_TRUE(backups_in(cache_).empty());
}

TEST_F(AppImageInstall, ArchiveWithoutAnAppImagePutsTheOldFileBack) {
  const Bytes not_a_tar{0x1F, 0x8B, 0x08, 0x00, 'x'};
  const std::vector<fs::path> candidates{cache_};
  // The expected kind shows that these bytes are handled as an archive, while the plain text in
  // the other tests is installed as it stands.
  EXPECT_EQ(install_appimage(not_a_tar, appimage_, candidates),
            std::unexpected(UpdateError{UpdateErrorKind::AppImageNotInArchive, {}}));
  EXPECT_EQ(read_text(appimage_), "old program");
  EXPECT_EQ(mode_of(appimage_), 0751u);
  EXPECT_TRUE(backups_in(cache_).empty());
}

TEST_F(AppImageInstall, ACandidateThatCannotTakeADirectoryPassesToTheNext) {
  // "missing" is never created, so no directory can be made inside it. It has to come first, or
  // cache_ would serve before it is tried.
  const std::vector<fs::path> candidates{dir_.path() / "missing", cache_};
  ASSERT_TRUE(install_appimage(bytes("new"), appimage_, candidates));
  EXPECT_EQ(read_text(appimage_), "new");
  EXPECT_TRUE(backups_in(cache_).empty());
}

TEST_F(AppImageInstall, WhenNoCandidateServesTheErrorNamesEach) {
  const std::vector<fs::path> candidates{dir_.path() / "missing", dir_.path() / "gone"};
  auto installed = install_appimage(bytes("new"), appimage_, candidates);
  ASSERT_FALSE(installed);
  // The reason is taken from the error code, so the comparison does not depend on how the C
  // library words it.
  const std::string missing = std::make_error_code(std::errc::no_such_file_or_directory).message();
  EXPECT_EQ(installed.error(),
            (UpdateError{UpdateErrorKind::FileSystem,
                         "no backup directory can be made for the update in " +
                             (dir_.path() / "missing").string() + " (" + missing + "), " +
                             (dir_.path() / "gone").string() + " (" + missing + ")"}));
  EXPECT_EQ(read_text(appimage_), "old program");
}

TEST_F(AppImageInstall, NoCandidateOnTheAppImagesFileSystem) {
  // The case needs two file systems. Equal st_dev values mean /dev/shm and the test directory
  // share one, and then the test is skipped.
  struct stat shm, here;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on another file system";
  }
  const std::vector<fs::path> candidates{"/dev/shm"};
  auto installed = install_appimage(bytes("new"), appimage_, candidates);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, UpdateErrorKind::TempDirOtherDevice);
  EXPECT_EQ(installed.error().text(),
            "temp directory is not on the same mount point as the AppImage: /dev/shm (not on the "
            "AppImage's file system)");
  EXPECT_EQ(read_text(appimage_), "old program");
}

TEST_F(AppImageInstall, AFileWithoutPermissionBitsGetsAProgramsMode) {
  fs::permissions(appimage_, fs::perms::none);
  const std::vector<fs::path> candidates{cache_};
  ASSERT_TRUE(install_appimage(bytes("new"), appimage_, candidates));
  EXPECT_EQ(mode_of(appimage_), 0755u);
}

TEST_F(AppImageInstall, MissingAppImage) {
  const std::vector<fs::path> candidates{cache_};
  // cache_ can serve here, so the error comes from the absent AppImage, and a backup directory
  // made on the way must be gone again.
  auto installed = install_appimage(bytes("new"), dir_.path() / "gone.AppImage", candidates);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, UpdateErrorKind::FileSystem);
  EXPECT_TRUE(backups_in(cache_).empty());
}

}  // namespace
}  // namespace nelv::update
