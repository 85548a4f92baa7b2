/*
 * Checks that window states survive a trip through a file on disk, that loading answers every kind
 * of bad file here with an empty map, and that the atomic write underneath either replaces its
 * target completely or leaves it as it was. Each test works in its own temporary directory and,
 * after a write, lists that directory to catch leftover temporary files. Some tests change
 * process-wide settings, the umask and the file size limit, and put them back before going on to
 * their assertions.
 */
#include "integration/logic/window_state_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "integration/logic/atomic_file.hpp"
#include "integration/logic/window_state_json.hpp"
#include "support/temp_dir.hpp"

namespace nelv::integration {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so comparisons are exact.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Directory iteration has no specified order, so the names are sorted before they are compared.
std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().native());
  }
  std::ranges::sort(names);
  return names;
}

const WindowStateMap kStates{
    {"main", {1280, 800, 10, 20, 0, 0, false, true, true, false}},
    {"mini-player", {300, 120, 1600, 900, 1500, 800, false, true, true, false}},
};

TEST(WindowStateFile, SaveCreatesTheDirectoryAndLoadReadsItBack) {
  test::TempDir temp;
  // Neither of the two nested directories exists yet, so saving has to create the whole chain.
  const fs::path config = temp.path() / "config" / "ru.nelvmusic.desktop";

  ASSERT_TRUE(save_window_state_file(config, kStates).has_value());
  EXPECT_EQ(read_file(config / ".window-state.json"), format_window_states(kStates));
  EXPECT_EQ(names_in(config), std::vector<std::string>{".window-state.json"});
  EXPECT_EQ(load_window_state_file(config), kStates);
}

TEST(WindowStateFile, LoadGivesNoStateForAMissingUnreadableOrMalformedFile) {
  test::TempDir temp;
  EXPECT_TRUE(load_window_state_file(temp.path() / "absent").empty());

  const fs::path file = temp.path() / ".window-state.json";
  // Empty text, cut-off JSON, valid JSON with an incomplete record, and bytes that are not text at
  // all.
  for (const std::string bad : {"", "{", R"({"main": {"width": 1}})", "\x89PNG\r\n"}) {
    write_file(file, bad);
    EXPECT_TRUE(load_window_state_file(temp.path()).empty()) << bad;
  }

  // The regular file has to go first, since a directory cannot be created under a name that is
  // taken.
  fs::remove(file);
  fs::create_directory(file);  // a directory opens but cannot be read
  EXPECT_TRUE(load_window_state_file(temp.path()).empty());
}

TEST(WindowStateFile, LoadPassesOverAnythingButARegularFileOfSaneSize) {
  test::TempDir temp;
  const fs::path file = temp.path() / ".window-state.json";
  // A FIFO without a writer would block a plain open for ever.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_TRUE(load_window_state_file(temp.path()).empty());

  // A valid record padded with white space past the size bound.
  fs::remove(file);
  // The padding is 2 MiB of spaces, which JSON allows after a value, so the size alone makes this
  // file unacceptable.
  write_file(file, format_window_states(kStates) + std::string(2 << 20, ' '));
  EXPECT_TRUE(load_window_state_file(temp.path()).empty());
}

TEST(AtomicFile, ReplacesTheFileWithTheUmaskedMode) {
  test::TempDir temp;
  const fs::path file = temp.path() / ".window-state.json";
  // Being longer than the new content, the old text would leave a tail behind if the file were
  // overwritten in place without truncation.
  write_file(file, "old content that is longer than the new one");
  ::chmod(file.c_str(), 0600);

  // With this umask a file created as 0666 ends up 0644, whatever umask the tests were started
  // with. The 0600 of the old file must not carry over to the new one.
  const mode_t old_umask = ::umask(022);
  const auto written = write_file_atomically(file, "{}");
  ::umask(old_umask);

  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(read_file(file), "{}");
  struct stat info;
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{".window-state.json"});
}

// Caps the size of files this process may write, so a write fails halfway
// just as it would on a full disk. Without the signal ignored, exceeding the
// cap would end the test process.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignoring the signal turns an oversized write into an ordinary error (EFBIG) that the code
    // under test can report.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = saved_;
    // Only the soft limit is lowered; an unprivileged process could not raise the hard limit again
    // in the destructor.
    cap.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &cap);
  }
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

TEST(AtomicFile, AFailedWriteLeavesTheOldFileWhole) {
  test::TempDir temp;
  const fs::path file = temp.path() / ".window-state.json";
  const std::string old_content = format_window_states(kStates);
  write_file(file, old_content);

  // Declared outside the block so that the result outlives the cap, which must be lifted before
  // anything else is written.
  std::expected<void, std::string> written;
  {
    // 64 bytes of the 4096 fit, so the write starts well and then fails partway.
    FileSizeCap cap(64);
    written = write_file_atomically(file, std::string(4096, 'x'));
  }
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().find("cannot write"), std::string::npos) << written.error();
  EXPECT_EQ(read_file(file), old_content);
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{".window-state.json"});
}

// A regular file cannot be renamed over a directory, so the write itself succeeds and only the
// last step fails; the temporary file then has to be removed.
TEST(AtomicFile, AFailedRenameLeavesNoTemporaryFile) {
  test::TempDir temp;
  const fs::path target = temp.path() / "occupied";
  fs::create_directory(target);
  write_file(target / "inside", "kept");

  const auto written = write_file_atomically(target, "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"occupied"});
  EXPECT_EQ(read_file(target / "inside"), "kept");
}

// Unlike save_window_state_file, the atomic write does not create the parent directory.
TEST(AtomicFile, FailsInAMissingDirectory) {
  test::TempDir temp;
  const auto written = write_file_atomically(temp.path() / "absent" / "file", "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_FALSE(fs::exists(temp.path() / "absent"));
}

}  // namespace
}  // namespace nelv::integration
