/*
 * Follows the bundle marker, a fixed prefix plus three letters, from reading its letters and
 * finding it in a program's bytes to overwriting it in a file. The last two tests work as a pair:
 * one stamps copies of this test program and starts them, and the other, running inside the copy,
 * compares the kind it finds with the one passed in the environment.
 */
#include "update/logic/bundle.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace nelv::update {
namespace {

namespace fs = std::filesystem;

// Markers are put together at run time so that this test program holds no
// second marker that stamping it would trip over.
std::string marker(std::string_view letters) {
  return std::string(kBundleMarkerPrefix) + std::string(letters);
}

// The match is exact: lower case, a letter too many or too few, or another prefix version all give
// Unknown, as do letters that name no kind listed here.
TEST(BundleMarker, ReadsTheKindFromTheLetters) {
  struct Case {
    std::string marker;
    BundleKind kind;
  };
  for (const Case& c : std::vector<Case>{
           {marker("DEB"), BundleKind::Deb},
           {marker("RPM"), BundleKind::Rpm},
           {marker("APP"), BundleKind::AppImage},
           {marker(kUnstampedLetters), BundleKind::Unknown},
           {marker("MSI"), BundleKind::Unknown},
           {marker("NSS"), BundleKind::Unknown},
           {marker("deb"), BundleKind::Unknown},
           {marker("DEBX"), BundleKind::Unknown},
           {marker("DE"), BundleKind::Unknown},
           {"__NELV_BUNDLE_MARKER_v2:DEB", BundleKind::Unknown},
           {"", BundleKind::Unknown},
       }) {
    EXPECT_EQ(bundle_kind_from_marker(c.marker), c.kind) << c.marker;
  }
}

// A prefix without three marker letters after it does not count. In "beside the bare prefix" the
// 24 characters of the prefix and a NUL come first, so the real marker is found at 25. Two markers
// are an error even when only one is stamped, since it would be unclear which to read.
TEST(BundleMarker, FindsExactlyOneMarker) {
  const std::string junk(100, '\x7f');
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> at;
  };
  for (const Case& c : std::vector<Case>{
           {"unstamped", junk + marker(kUnstampedLetters) + junk, 100},
           {"stamped", junk + marker("APP"), 100},
           {"beside the bare prefix", std::string(kBundleMarkerPrefix) + '\0' + marker("RPM"), 25},
           {"only the bare prefix", junk + std::string(kBundleMarkerPrefix) + '\0', std::nullopt},
           {"prefix at the very end", junk + std::string(kBundleMarkerPrefix) + "DE", std::nullopt},
           {"twice", marker("DEB") + junk + marker(kUnstampedLetters), std::nullopt},
           {"none", junk, std::nullopt},
       }) {
    auto at = find_bundle_marker(c.bytes);
    EXPECT_EQ(at.has_value(), c.at.has_value()) << c.name;
    if (at && c.at) {
      EXPECT_EQ(*at, *c.at) << c.name;
    }
  }
  EXPECT_EQ(find_bundle_marker(junk).error(), "no bundle marker found");
  EXPECT_EQ(find_bundle_marker(marker("DEB") + marker("APP")).error(),
            "the bundle marker occurs 2 times, expected once");
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(BundleStamp, OverwritesOnlyTheLetters) {
  test::TempDir dir;
  const fs::path file = dir.path() / "program";
  // The length 6 is given because the literal holds NULs that would otherwise end the string, and
  // the literal is split so that the E is not read as part of the hex escape. The real marker
  // starts at 6 + 24 + 1 = 31, behind the bare prefix and its NUL.
  const std::string before = std::string(
                                 "\x7f"
                                 "ELF\0\0",
                                 6) +
                             std::string(kBundleMarkerPrefix) + '\0' + marker(kUnstampedLetters) +
                             std::string(5000, '\xab');
  write_file(file, before);

  // The file is not rewritten between rounds, so the second and third also show that a stamped
  // marker can be stamped again.
  for (BundleKind kind : {BundleKind::Deb, BundleKind::AppImage, BundleKind::Rpm}) {
    ASSERT_TRUE(stamp_bundle_file(file, kind)) << bundle_word(kind);
    std::string expected = before;
    // Built from the unstamped bytes each time: only the three bytes from 31 + 24 = 55 on may
    // differ, and the file's length stays the same.
    expected.replace(31 + kBundleMarkerPrefix.size(), 3, *marker_letters(kind));
    EXPECT_EQ(read_file(file), expected) << bundle_word(kind);
  }
}

TEST(BundleStamp, RefusesWithoutChangingTheFile) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    BundleKind kind;
    std::string error_end;
  };
  for (const Case& c : std::vector<Case>{
           {"no marker", std::string(64, 'x'), BundleKind::Deb, ": no bundle marker found"},
           {"two markers", marker("DEB") + marker("DEB"), BundleKind::Rpm,
            ": the bundle marker occurs 2 times, expected once"},
           {"unknown kind", marker(kUnstampedLetters), BundleKind::Unknown,
            "only deb, rpm and AppImage kinds can be stamped"},
       }) {
    const fs::path file = dir.path() / "program";
    // Opening the stream truncates the file, so nothing of the previous case is left in it.
    write_file(file, c.bytes);
    auto stamped = stamp_bundle_file(file, c.kind);
    ASSERT_FALSE(stamped) << c.name;
    // Only the end of the message is compared; the first two cases have more text before the
    // colon.
    EXPECT_TRUE(stamped.error().ends_with(c.error_end)) << stamped.error();
    EXPECT_EQ(read_file(file), c.bytes) << c.name;
  }
  auto missing = stamp_bundle_file(dir.path() / "absent", BundleKind::Deb);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "cannot open " + (dir.path() / "absent").string() + ": No such file or directory");
}

// Run on its own this reports an unstamped build; the test below runs it again
// in a stamped copy of this program.
TEST(RunningBundle, ReportsTheStampedKind) {
  // Set only by the test below for the copies it starts; when it is absent the program must report
  // "unknown".
  const char* expected = std::getenv("NELV_TEST_EXPECTED_BUNDLE");
  EXPECT_EQ(bundle_word(running_bundle_kind()), expected ? expected : "unknown");
}

TEST(RunningBundle, StampedCopyOfThisProgramReadsItsKind) {
  test::TempDir dir;
  const fs::path copy = dir.path() / "update_tests";
  // A copy is stamped because Linux refuses to open the file of a running program for writing.
  // copy_file keeps the permission bits, so the copy can be started.
  fs::copy_file("/proc/self/exe", copy);
  for (BundleKind kind : {BundleKind::Deb, BundleKind::AppImage}) {
    ASSERT_TRUE(stamp_bundle_file(copy, kind)) << bundle_word(kind);
    // The variable is set for this one command only. The filter must name the test above: without
    // it the copy would run this test too and go on starting copies of itself.
    const std::string command = "NELV_TEST_EXPECTED_BUNDLE=" + std::string(bundle_word(kind)) +
                                " '" + copy.string() +
                                "' --gtest_filter=RunningBundle.ReportsTheStampedKind >/dev/null";
    const int status = std::system(command.c_str());
    // The test program exits with 0 only if its tests passed, so the status carries the copy's
    // verdict back; an end by a signal counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << bundle_word(kind);
  }
}

}  // namespace
}  // namespace nelv::update
