/*
 * Runs install_package against shell scripts that pose as pkexec, zenity, kdialog and sudo, so
 * nothing is really installed. The fixture points PATH at a directory holding only those scripts;
 * each appends its name and arguments to one log, and the tests compare that log with the expected
 * order of calls. The package is written below a temporary directory, whose random path is read
 * back from the log and put into the expected text. PATH is global to the process, so it is saved
 * and restored around each test.
 */
#include "update/logic/installation/package_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/logic/temp_dir.hpp"

namespace nelv::update {
namespace {

namespace fs = std::filesystem;

// A stand-in for a privilege or dialog program: logs its arguments (and, as
// sudo -S, the line it read after its prompt), prints `prints` and exits with
// `status`, or with `status_with_input` when run as sudo -S.
struct StandIn {
  // `prints` becomes the format string of a shell printf inside single quotes, so it can hold
  // escapes such as a backslash and `n`, but no quote or percent sign of its own.
  int status;
  std::string prints;
  int status_with_input = 0;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PackageInstall : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    fs::create_directories(tmp_);
    // Kept as a copy, because setenv may invalidate the pointer that getenv returned.
    saved_path_ = std::getenv("PATH");
    ::setenv("PATH", bin_.c_str(), 1);  // only the stand-ins
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  void install_stand_ins(const std::map<std::string, StandIn>& programs) {
    for (const auto& [name, stand_in] : programs) {
      const fs::path script = bin_ / name;
      // The stream is a temporary, so the script is written out and closed at the end of this
      // statement, before it is made executable and run. The script must manage with what the
      // shell has built in, since PATH offers no other programs.
      std::ofstream(script)
          << "#!/bin/sh\n"
          << "printf '%s' \"" << name << "\" >> '" << log_.string() << "'\n"
          << "for a; do printf ' [%s]' \"$a\" >> '" << log_.string()
          << "'; done\n"
          // Like sudo -S: the prompt on the error output, then one line read
          // (by the shell itself: a child process would be the command).
          << "if [ \"$1\" = -S ]; then printf 'Password: ' >&2; IFS= read -r line; "
          << "printf ' <%s\\n>\\n' \"$line\" >> '" << log_.string() << "'; exit "
          << stand_in.status_with_input << "; fi\n"
          << "echo >> '" << log_.string() << "'\n"
          << "printf '" << stand_in.prints << "'\n"
          << "exit " << stand_in.status << '\n';
      fs::permissions(script, fs::perms(0755));
    }
  }

  std::string log() { return fs::exists(log_) ? read_text(log_) : std::string(); }

  std::expected<void, UpdateError> install(std::vector<fs::path> candidates) {
    // Seven bytes are too few to be recognised as a deb, so these tests rely on install_package
    // not checking the format itself.
    static const std::vector<unsigned char> kPackage{'!', '<', 'a', 'r', 'c', 'h', '>'};
    return install_package(*package_tool(BundleKind::Deb), kPackage, candidates);
  }

  // Must stay the first of these members: the paths below are built from it, and members are
  // initialised in the order of declaration.
  platform::TempDir dir_ =
      *platform::TempDir::create(fs::temp_directory_path(), "nelv-package-test-");
  fs::path bin_ = dir_.path() / "bin";
  fs::path tmp_ = dir_.path() / "tmp";
  fs::path log_ = dir_.path() / "log";
  std::string saved_path_;
};

TEST_F(PackageInstall, PrivilegeChainAndItsExitStatusRules) {
  struct Case {
    const char* name;
    std::map<std::string, StandIn> programs;
    std::optional<UpdateErrorKind> error;
    std::string log;  // "P" stands for the package file's path
  };
  const std::string enoent = std::make_error_code(std::errc::no_such_file_or_directory).message();
  // The chain goes on only after a failure. In the first row zenity exists but must not be called,
  // as pkexec succeeded. In the third, zenity prints "typed" but exits with 1, so its output is
  // ignored and kdialog is asked; sudo then gives 1 with -S and 0 without, so the plain call
  // installs. Trimming takes the blanks and line end around "pass word" but keeps the one inside.
  for (const Case& c : std::vector<Case>{
           {"pkexec installs",
            {{"pkexec", {0, ""}}, {"zenity", {0, "pw"}}},
            std::nullopt,
            "pkexec [dpkg] [-i] [P]\n"},
           {"pkexec refused: zenity's password, trimmed, goes to sudo -S",
            {{"pkexec", {126, ""}}, {"zenity", {0, "  pass word \\n"}}, {"sudo", {0, ""}}},
            std::nullopt,
            "pkexec [dpkg] [-i] [P]\n"
            "zenity [--password] [--title=Authentication Required] [--text=Enter your password "
            "to install the update:]\n"
            "sudo [-S] [dpkg] [-i] [P] <pass word\n>\n"},
           {"zenity cancelled: kdialog asks; sudo -S fails, then plain sudo installs",
            {{"zenity", {1, "typed"}}, {"kdialog", {0, "kpw"}}, {"sudo", {0, "", 1}}},
            std::nullopt,
            "zenity [--password] [--title=Authentication Required] [--text=Enter your password "
            "to install the update:]\n"
            "kdialog [--password] [Enter your password to install the update:]\n"
            "sudo [-S] [dpkg] [-i] [P] <kpw\n>\n"
            "sudo [dpkg] [-i] [P]\n"},
           {"no password: plain sudo fails",
            {{"sudo", {1, ""}}},
            UpdateErrorKind::SudoInstallFailed,
            "sudo [dpkg] [-i] [P]\n"},
           {"no program at all", {}, UpdateErrorKind::FileSystem, ""},
       }) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so the log and scripts of the row before must go, or an old
    // program would still be found in PATH.
    fs::remove(log_);
    for (const auto& entry : fs::directory_iterator(bin_)) fs::remove(entry);
    install_stand_ins(c.programs);

    // The first candidate does not exist, so each row also checks that the next one is tried.
    auto installed = install({dir_.path() / "missing", tmp_});
    if (c.error) {
      ASSERT_FALSE(installed);
      EXPECT_EQ(installed.error().kind, *c.error);
      if (*c.error == UpdateErrorKind::FileSystem) {
        EXPECT_EQ(installed.error().text(), enoent);
      }
    } else {
      EXPECT_TRUE(installed);
    }
    // The package was placed in the first candidate that took it, in a
    // directory named for its kind, and is gone again.
    const std::string logged = log();
    std::string expected = c.log;
    if (const std::size_t start = logged.find(tmp_.string()); start != std::string::npos) {
      const fs::path placed = logged.substr(start, logged.find(']', start) - start);
      EXPECT_EQ(placed.filename(), "package.deb");
      EXPECT_TRUE(placed.parent_path().filename().string().starts_with("nelv-update-deb-"));
      // Ends because each round removes one "[P]" and the path put in its place contains none.
      for (std::size_t at; (at = expected.find("[P]")) != std::string::npos;) {
        expected.replace(at, 3, '[' + placed.string() + ']');
      }
    }
    EXPECT_EQ(logged, expected);
    // Holds after failed installs too: the package and its directory are removed whatever the
    // outcome.
    EXPECT_TRUE(fs::is_empty(tmp_));
  }
}

// pkexec is present and would succeed, so the empty log shows that no program is started when the
// package could not be placed.
TEST_F(PackageInstall, NoCandidateTakesThePackage) {
  install_stand_ins({{"pkexec", {0, ""}}});
  EXPECT_EQ(install({dir_.path() / "missing", dir_.path() / "also-missing"}),
            std::unexpected(UpdateError{UpdateErrorKind::TempDirUnavailable, {}}));
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace nelv::update
