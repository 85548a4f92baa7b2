/*
 * Checks the page zoom by its results: stepping between browser zoom levels, reading and writing
 * the percentage as JSON, and keeping it in a file under a config directory. The parsing tests
 * work on strings alone, while the file test goes through a temporary directory and expects the
 * default zoom plus a readable reason when the file can't be used.
 */
#include "integration/logic/page_zoom.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace nelv::integration {
namespace {

namespace fs = std::filesystem;

// A level between two steps moves to its nearest neighbour in the chosen direction: 133 goes up to
// 150 and down to 125. At 50 and 300 the outward step returns the level unchanged.
TEST(PageZoom, StepsFromAnyLevelToTheNextBrowserStepAndStopAtTheEnds) {
  struct Case {
    int from, in, out;
  };
  for (const auto [from, in, out] : {
           Case{100, 110, 90},
           Case{50, 67, 50},     // the smallest stays
           Case{300, 300, 250},  // the largest stays
           Case{67, 75, 50},
           Case{133, 150, 125},  // between two steps (a hand-edited file)
           Case{51, 67, 50},
           Case{299, 300, 250},
       }) {
    EXPECT_EQ(zoom_in(from), in) << from;
    EXPECT_EQ(zoom_out(from), out) << from;
  }
}

// Unknown keys are ignored, but a repeated zoom_percent is refused, not settled by the first or
// last value. 49 and 301 sit just outside the accepted range, and the huge numbers must be
// refused, not wrapped or clamped into it.
TEST(PageZoom, ParsesTheWholeNumberItWroteAndRefusesAnythingElse) {
  EXPECT_EQ(parse_page_zoom(format_page_zoom(125)), 125);
  EXPECT_EQ(parse_page_zoom(R"({"zoom_percent": 50, "later": true})"), 50);
  EXPECT_EQ(parse_page_zoom(R"({"zoom_percent": 300})"), 300);
  for (const std::string bad : {
           "",
           "125",
           "[]",
           "{",
           "{}",
           R"({"zoom_percent": "125"})",
           R"({"zoom_percent": 1.25})",
           R"({"zoom_percent": 49})",
           R"({"zoom_percent": 301})",
           R"({"zoom_percent": -100})",
           R"({"zoom_percent": 1e400})",
           R"({"zoom_percent": 18446744073709551615})",
           R"({"zoom_percent": 125, "zoom_percent": 150})",
           R"({"zoom_percent": null})",
       }) {
    EXPECT_FALSE(parse_page_zoom(bad).has_value()) << bad;
  }
}

TEST(PageZoomFile, SavesAndLoadsTheZoomAndTellsWhyABadFileIsNotUsed) {
  test::TempDir temp;
  const fs::path config = temp.path() / "config" / "ru.nelvmusic.desktop";
  const SavedZoom none = load_page_zoom_file(config);
  EXPECT_EQ(none.percent, kDefaultZoom);
  EXPECT_EQ(none.problem, std::nullopt) << "a missing file is no problem";

  // Nothing has created the config directory yet, so saving must make it.
  ASSERT_TRUE(save_page_zoom_file(config, 175).has_value());
  EXPECT_EQ(load_page_zoom_file(config).percent, 175);

  const fs::path file = config / kPageZoomFileName;
  struct Bad {
    std::string name;
    std::function<void()> make;
    std::string said;
  };
  for (const auto& [name, make, said] : std::vector<Bad>{
           {"malformed", [&] { std::ofstream(file) << R"({"zoom_percent": 900})"; },
            "from 50 to 300"},
           {"large", [&] { std::ofstream(file) << std::string(1 << 20, ' '); }, "larger than"},
           // A FIFO without a writer would block a plain open for ever.
           {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
           {"directory", [&] { fs::create_directory(file); }, "not a regular file"},
       }) {
    // Each case makes its own kind of entry at the same path, and mkfifo fails if anything is
    // there already.
    fs::remove_all(file);
    make();
    const SavedZoom loaded = load_page_zoom_file(config);
    EXPECT_EQ(loaded.percent, kDefaultZoom) << name;
    ASSERT_TRUE(loaded.problem.has_value()) << name;
    EXPECT_NE(loaded.problem->find(file.native()), std::string::npos) << *loaded.problem;
    EXPECT_NE(loaded.problem->find(said), std::string::npos) << *loaded.problem;
  }
}

}  // namespace
}  // namespace nelv::integration
