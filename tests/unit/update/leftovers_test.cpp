#include "update/logic/installation/leftovers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace nelv::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An AppImage in app/, a cache candidate, and what interrupted replacements
// left in both.
class UpdateLeftovers : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(app_);
    fs::create_directories(cache_);
    write(appimage_, "new program");
  }

  static void write(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // A backup directory as a replacement makes it: the program and, unless
  // made by an earlier version, the link to where it was replaced.
  fs::path backup(const fs::path& parent, std::string_view random, bool with_origin = true) {
    const fs::path dir = parent / ("nelv-update-backup-" + std::string(random));
    fs::create_directory(dir);
    write(dir / "current_app.AppImage", "old program");
    if (with_origin) fs::create_symlink(appimage_, dir / "origin");
    return dir;
  }

  // Every path left below the root.
  std::set<std::string> left() const {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
      found.insert(fs::relative(entry.path(), root_.path()).string());
    }
    return found;
  }

  void clear(std::chrono::system_clock::time_point started = std::chrono::system_clock::now() +
                                                             1h) {
    const std::vector<fs::path> candidates{cache_, app_};
    clear_update_leftovers(appimage_, candidates, started);
  }

  test::TempDir root_{"nelv-leftovers-test-"};
  fs::path app_ = root_.path() / "app";
  fs::path cache_ = root_.path() / "cache";
  fs::path appimage_ = app_ / "Nelv.AppImage";
};

TEST_F(UpdateLeftovers, AfterTheSwitchOnlyTheProgramStays) {
  backup(cache_, "a1B2c3");
  backup(app_, "d4E5f6");
  write(app_ / ".Nelv.AppImage.nelv-update-backup-d4E5f6", "half a new progr");
  clear();
  EXPECT_EQ(left(), (std::set<std::string>{"app", "app/Nelv.AppImage", "cache"}));
  EXPECT_EQ(read(appimage_), "new program");
}

TEST_F(UpdateLeftovers, AProgramOnlyInTheBackupGoesBackToItsPath) {
  fs::remove(appimage_);
  backup(cache_, "a1B2c3");
  write(app_ / ".Nelv.AppImage.nelv-update-backup-a1B2c3", "new program");
  clear();
  EXPECT_EQ(left(), (std::set<std::string>{"app", "app/Nelv.AppImage", "cache"}));
  EXPECT_EQ(read(appimage_), "old program");
}

TEST_F(UpdateLeftovers, WithoutAProgramAtItsPathTheNewOneBesideItStays) {
  fs::remove(appimage_);
  write(app_ / ".Nelv.AppImage.nelv-update-backup-a1B2c3", "new program");
  const auto before = left();
  clear();
  EXPECT_EQ(left(), before);
}

TEST_F(UpdateLeftovers, WhatAReplacementRunningNowUsesStays) {
  backup(cache_, "a1B2c3");
  write(app_ / ".Nelv.AppImage.nelv-update-backup-a1B2c3", "new prog");
  const auto before = left();
  clear(std::chrono::system_clock::now() - 1h);
  EXPECT_EQ(left(), before);
}

TEST_F(UpdateLeftovers, NothingItDidNotNameIsTouched) {
  // Names close to ours, a link where a backup directory would be, another
  // AppImage's file, and a backup that holds something of someone else's.
  fs::create_directory(cache_ / "nelv-update-backup-abc");
  fs::create_directory(cache_ / "nelv-update-backup-a1B2c3x");
  fs::create_directory(root_.path() / "elsewhere");
  fs::create_directory_symlink(root_.path() / "elsewhere", cache_ / "nelv-update-backup-link01");
  write(app_ / ".Other.AppImage.nelv-update-backup-a1B2c3", "other");
  write(app_ / "Nelv.AppImage.nelv-update-backup-a1B2c3", "not hidden");
  write(backup(cache_, "a1B2c3") / "notes", "someone's");
  auto expected = left();
  expected.erase("cache/nelv-update-backup-a1B2c3/current_app.AppImage");
  expected.erase("cache/nelv-update-backup-a1B2c3/origin");
  clear();
  EXPECT_EQ(left(), expected);
}

TEST_F(UpdateLeftovers, ABackupThatDoesNotSayWhereItBelongsGoesOnlyIfLinkedElsewhere) {
  // An earlier version's backup may be another AppImage's only copy, unless
  // the program is still linked at its path.
  const fs::path unknown = backup(cache_, "a1B2c3", false);
  const fs::path linked = cache_ / "nelv-update-backup-d4E5f6";
  fs::create_directory(linked);
  fs::create_hard_link(appimage_, linked / "current_app.AppImage");
  clear();
  EXPECT_EQ(read(unknown / "current_app.AppImage"), "old program");
  EXPECT_FALSE(fs::exists(linked));
  EXPECT_EQ(read(appimage_), "new program");
}

TEST(ProcessStartTime, IsThisProcesssNotTheMachines) {
  // Each test runs in a process of its own, started moments ago.
  const auto started = process_start_time();
  const auto now = std::chrono::system_clock::now();
  EXPECT_LE(started, now);
  EXPECT_LT(now - started, 5min);
}

}  // namespace
}  // namespace nelv::update
