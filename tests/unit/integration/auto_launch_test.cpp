#include "integration/auto_launch.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "integration/logic/desktop_entry.hpp"
#include "support/temp_dir.hpp"

namespace nelv::integration {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The name is kept as a pointer, so it must outlive the guard; string literals do. A null value
  // unsets the variable, which differs from setting it to an empty string.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer that getenv returned.
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  // A copy would put the old value back a second time, perhaps after another guard had changed the
  // variable.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Every test runs with HOME in a fresh directory, never the real one.
class AutoLaunchTest : public ::testing::Test {
 protected:
  const fs::path& home() const { return home_.path(); }
  fs::path autostart() const { return home() / ".config" / "autostart"; }
  fs::path entry() const { return autostart() / "NelvMusic.desktop"; }

  // The order of these members matters: home_env_ needs the path of home_, and the launcher is
  // built once both variables hold their test values. Destruction runs backwards, so HOME is
  // restored before home_ goes.
  test::TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().c_str()};
  ScopedEnv xdg_env_{"XDG_CONFIG_HOME", nullptr};
  // The space in the path makes the entry's Exec value need quotes.
  AutoLaunch launcher_{"NelvMusic", "/opt/Nelv Music/nelv"};
};

TEST_F(AutoLaunchTest, LaunchesTheAppImageFileWhenItCanNameIt) {
  const std::string executable = fs::canonical("/proc/self/exe").native();
  const struct {
    const char* appimage;  // APPIMAGE, or null when unset
    std::string launch_path;
  } cases[] = {
      {"/home/u/My Apps/NelvMusic.AppImage", "/home/u/My Apps/NelvMusic.AppImage"},
      // The entry is UTF-8 text, so this one cannot name its file there.
      {"/home/u/\xFF.AppImage", executable},
      {"", executable},
      {nullptr, executable},
  };
  for (const auto& c : cases) {
    const ScopedEnv appimage("APPIMAGE", c.appimage);
    const auto launch = AutoLaunch::for_running_program("NelvMusic");
    ASSERT_TRUE(launch.has_value());
    EXPECT_EQ(launch->launch_path(), c.launch_path) << (c.appimage ? c.appimage : "unset");
  }
}

TEST_F(AutoLaunchTest, EnableFailsAndWritesNothingWithoutDotConfig) {
  const auto enabled = launcher_.enable();
  ASSERT_FALSE(enabled.has_value());
  EXPECT_NE(enabled.error().find("No such file or directory"), std::string::npos)
      << enabled.error();
  // Still empty means that enable() did not create .config on its own either.
  EXPECT_TRUE(fs::is_empty(home()));
  EXPECT_FALSE(launcher_.is_enabled());
}

TEST_F(AutoLaunchTest, EnableCreatesTheAutostartDirectoryAndWritesTheEntry) {
  fs::create_directory(home() / ".config");
  ASSERT_FALSE(launcher_.is_enabled());

  const auto enabled = launcher_.enable();
  ASSERT_TRUE(enabled.has_value()) << enabled.error();
  EXPECT_TRUE(launcher_.is_enabled());
  EXPECT_EQ(read_file(entry()), autostart_entry_text("NelvMusic", "/opt/Nelv Music/nelv"));
  EXPECT_NE(read_file(entry()).find("\nExec=\"/opt/Nelv Music/nelv\" \n"), std::string::npos);
}

TEST_F(AutoLaunchTest, EnableRewritesAnExistingEntryWhole) {
  fs::create_directories(autostart());
  // The filler is longer than a real entry, so writing over it without truncating would leave a
  // tail of # characters and fail the comparison.
  std::ofstream(entry()) << std::string(4096, '#');

  ASSERT_TRUE(launcher_.enable().has_value());
  EXPECT_EQ(read_file(entry()), autostart_entry_text("NelvMusic", "/opt/Nelv Music/nelv"));
}

TEST_F(AutoLaunchTest, AnyFileOfThatNameCountsAsEnabledAndDisableRemovesIt) {
  fs::create_directories(autostart());
  std::ofstream(entry()) << "not a desktop entry at all";
  EXPECT_TRUE(launcher_.is_enabled());

  ASSERT_TRUE(launcher_.disable().has_value());
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(launcher_.is_enabled());
  // Only the entry goes; the directory may hold other programs' entries.
  EXPECT_TRUE(fs::is_directory(autostart()));
}

TEST_F(AutoLaunchTest, DisableSucceedsWhenThereIsNoEntry) {
  EXPECT_TRUE(launcher_.disable().has_value());  // not even ~/.config
  fs::create_directories(autostart());
  EXPECT_TRUE(launcher_.disable().has_value());
  EXPECT_TRUE(fs::is_empty(autostart()));
}

TEST_F(AutoLaunchTest, AnEntryLinkCountsOnlyWhenItsTargetExists) {
  fs::create_directories(autostart());
  const fs::path target = home() / "entry-elsewhere.desktop";
  fs::create_symlink(target, entry());
  // The link itself exists here, but its target does not, so the check has to follow links.
  EXPECT_FALSE(launcher_.is_enabled());

  std::ofstream(target) << "[Desktop Entry]";
  EXPECT_TRUE(launcher_.is_enabled());
}

TEST_F(AutoLaunchTest, EnableReplacesAnEntryLinkAndNeverWritesThroughIt) {
  fs::create_directories(autostart());
  const fs::path bashrc = home() / ".bashrc";
  const fs::path nowhere = home() / "nowhere" / "entry.desktop";
  // The targets are an existing file, a path whose parent is missing, and a directory. Writing
  // through the link would change the first, and opening it would fail for the other two.
  for (const fs::path& target : {bashrc, nowhere, autostart()}) {
    SCOPED_TRACE(target);
    std::ofstream(bashrc) << "export PATH\n";
    // From the second round on, the entry written by the round before is in the way, and
    // create_symlink fails on an existing name. In the first round there is nothing to remove,
    // which is no error.
    fs::remove(entry());
    fs::create_symlink(target, entry());

    ASSERT_TRUE(launcher_.enable().has_value());
    EXPECT_FALSE(fs::is_symlink(entry()));
    EXPECT_EQ(read_file(entry()), autostart_entry_text("NelvMusic", "/opt/Nelv Music/nelv"));
    EXPECT_EQ(read_file(bashrc), "export PATH\n");
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
    EXPECT_TRUE(fs::is_directory(autostart()));
  }
}

TEST_F(AutoLaunchTest, XdgConfigHomeDoesNotMoveTheEntry) {
  const fs::path elsewhere = home() / "xdg";
  fs::create_directories(elsewhere / "autostart");
  fs::create_directory(home() / ".config");
  // Overrides the fixture's unset variable for this test. Being a local, it is destroyed before
  // the fixture's guard, so the values are restored in the right order.
  ScopedEnv xdg("XDG_CONFIG_HOME", elsewhere.c_str());

  ASSERT_TRUE(launcher_.enable().has_value());
  EXPECT_TRUE(fs::exists(entry()));
  EXPECT_TRUE(fs::is_empty(elsewhere / "autostart"));
}

TEST(AutostartDirectory, FailsCleanlyWithoutAHomeDirectory) {
  // An empty home must give an error, not the relative path .config/autostart, which would depend
  // on the working directory.
  EXPECT_FALSE(autostart_directory("").has_value());
  EXPECT_EQ(autostart_directory("/home/u").value(), fs::path("/home/u/.config/autostart"));
}

TEST(AutoLaunchForRunningProgram, PrefersTheAppImageOverTheExecutable) {
  {
    ScopedEnv appimage("APPIMAGE", "/home/u/Apps/NelvMusic.AppImage");
    const auto launcher = AutoLaunch::for_running_program("NelvMusic");
    ASSERT_TRUE(launcher.has_value()) << launcher.error();
    EXPECT_EQ(launcher->launch_path(), "/home/u/Apps/NelvMusic.AppImage");
  }
  // The block above has ended, so its guard has already restored APPIMAGE. Unsetting it here
  // covers a test run that was itself started from an AppImage.
  ScopedEnv appimage("APPIMAGE", nullptr);
  const auto launcher = AutoLaunch::for_running_program("NelvMusic");
  ASSERT_TRUE(launcher.has_value()) << launcher.error();
  // /proc/self/exe links to the running test binary, so the expected path needs no fixed value.
  EXPECT_EQ(launcher->launch_path(), fs::read_symlink("/proc/self/exe").native());
}

}  // namespace
}  // namespace nelv::integration
