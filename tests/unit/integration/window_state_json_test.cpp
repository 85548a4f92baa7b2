/*
 * Fixes the JSON form of the window states in both directions. Parsing is tolerant of members it
 * does not know but strict about the ones it does: a single missing, repeated, mistyped or
 * out-of-range value rejects the whole text, including records that are fine. The reject cases are
 * built by changing one place in a valid record, and a separate test proves that the unchanged
 * record parses, so each rejection can be put down to its change. Formatting is compared character
 * by character and then read back.
 */
#include "integration/logic/window_state_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nelv::integration {
namespace {

// A valid record text, changed in one place: `member` gets `value` (an empty
// value drops the member), and `extra` members are appended.
std::string record(const std::string& member = "", const std::string& value = "",
                   const std::string& extra = "") {
  // All ten members a record must have, with their values as raw JSON text, so a test can put in
  // any token, even one of the wrong type.
  const std::pair<std::string, std::string> members[] = {
      {"width", "800"},       {"height", "600"},   {"x", "10"},
      {"y", "-20"},           {"prev_x", "1"},     {"prev_y", "2"},
      {"maximized", "false"}, {"visible", "true"}, {"decorated", "true"},
      {"fullscreen", "false"}};
  std::string text = "{";
  for (const auto& [name, default_value] : members) {
    // With the default arguments no name equals the empty member, so every default stands and the
    // record is valid.
    const std::string& v = name == member ? value : default_value;
    if (v.empty()) continue;
    // The text holds just the brace until a member is written, so this puts no comma before the
    // first one, even if leading members are dropped.
    if (text.size() > 1) text += ", ";
    text += "\"" + name + "\": " + v;
  }
  if (!extra.empty()) text += ", " + extra;
  return text + "}";
}

std::string file_with(const std::string& main_record) { return R"({"main": )" + main_record + "}"; }

TEST(WindowStateJson, ReadsCompleteRecordsAndSkipsUnknownMembers) {
  // The integers sit at the ends of their 32-bit ranges. The "width" inside "theme" must not be
  // taken for the record's own, and "z" appears twice because repeats are refused only for known
  // members.
  const std::string text = R"({
    "main": {"theme": {"dark": [true], "width": "wide"}, "width": 4294967295, "height": 1,
             "x": -2147483648, "y": 2147483647, "prev_x": -5, "prev_y": 7,
             "tabs": [1, [2, {"a": null}]], "maximized": true, "visible": false,
             "decorated": false, "fullscreen": true, "opacity": 0.5, "z": "a", "z": 2},
    "unknown-window": {"width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6,
                       "maximized": false, "visible": true, "decorated": true,
                       "fullscreen": false}
  })";
  const auto states = parse_window_states(text);
  ASSERT_TRUE(states.has_value()) << states.error();
  // The values follow the order width, height, x, y, prev_x, prev_y, maximized, visible,
  // decorated, fullscreen. A label the program does not know is kept as well.
  const WindowStateMap expected{
      {"main", {4294967295u, 1, -2147483648, 2147483647, -5, 7, true, false, false, true}},
      {"unknown-window", {1, 2, 3, 4, 5, 6, false, true, true, false}},
  };
  EXPECT_EQ(*states, expected);
}

TEST(WindowStateJson, ReadsTheBaseRecordOfTheRejectCases) {
  // Each bad file below differs from this one in one place only.
  const auto states = parse_window_states(file_with(record()));
  ASSERT_TRUE(states.has_value()) << states.error();
  EXPECT_EQ(states->at("main"), (WindowState{800, 600, 10, -20, 1, 2, false, true, true, false}));
}

// No records is a valid result, distinct from the error that an empty text gives.
TEST(WindowStateJson, ReadsAnEmptyObjectAsNoRecords) {
  const auto states = parse_window_states("{}");
  ASSERT_TRUE(states.has_value()) << states.error();
  EXPECT_TRUE(states->empty());
}

struct RejectCase {
  const char* name;
  std::string text;
};

void PrintTo(const RejectCase& c, std::ostream* out) { *out << c.name; }

class WindowStateJsonRejects : public ::testing::TestWithParam<RejectCase> {};

// The text is shown on failure because the case name alone does not tell what was accepted.
TEST_P(WindowStateJsonRejects, MakesTheWholeFileUnusable) {
  const std::string text = GetParam().text;
  const auto states = parse_window_states(text);
  EXPECT_FALSE(states.has_value()) << "accepted: " << text;
}

// Some cases guard against lenient number reading: 4294967296 and 18446744073709551616 would wrap
// to 0 in 32 and 64 bits, while 800.0 and 8e2 equal 800 but are not written as integers.
// WithoutFullscreen puts a complete record before the broken one, so returning the records read so
// far would fail it.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, WindowStateJsonRejects,
    ::testing::Values(
        RejectCase{"EmptyFile", ""}, RejectCase{"NotJson", "window state"},
        RejectCase{"Truncated", file_with(record()).substr(0, 60)},
        RejectCase{"TrailingText", file_with(record()) + " {}"},
        RejectCase{"TopLevelArray", "[" + record() + "]"}, RejectCase{"TopLevelNumber", "7"},
        RejectCase{"RecordNotAnObject", R"({"main": [1, 2]})"},
        RejectCase{"RecordNull", R"({"main": null})"},
        RejectCase{"WithoutFullscreen", R"({"mini-player": )" + record() + R"(, "main": )" +
                                            record("fullscreen", "") + "}"},
        RejectCase{"EmptyRecord", R"({"main": {}})"},
        RejectCase{"DuplicateMember", file_with(record("", "", R"("width": 800)"))},
        RejectCase{"DuplicateBoolean", file_with(record("", "", R"("z": 1, "maximized": false)"))},
        RejectCase{"DuplicateLabel", R"({"main": )" + record() + R"(, "main": )" + record() + "}"},
        RejectCase{"StringForNumber", file_with(record("width", R"("800")"))},
        RejectCase{"BooleanForNumber", file_with(record("width", "true"))},
        RejectCase{"NullForNumber", file_with(record("height", "null"))},
        RejectCase{"NumberForBoolean", file_with(record("visible", "1"))},
        RejectCase{"StringForBoolean", file_with(record("maximized", R"("false")"))},
        RejectCase{"ObjectForNumber", file_with(record("x", R"({"v": 800})"))},
        RejectCase{"ArrayForBoolean", file_with(record("fullscreen", "[false]"))},
        RejectCase{"FloatForInteger", file_with(record("width", "800.0"))},
        RejectCase{"ExponentForInteger", file_with(record("width", "8e2"))},
        RejectCase{"NegativeWidth", file_with(record("width", "-1"))},
        RejectCase{"WidthAboveUnsigned32", file_with(record("width", "4294967296"))},
        RejectCase{"HeightAboveUnsigned64", file_with(record("height", "18446744073709551616"))},
        RejectCase{"XAboveSigned32", file_with(record("x", "2147483648"))},
        RejectCase{"PrevYBelowSigned32", file_with(record("prev_y", "-2147483649"))},
        RejectCase{"InvalidUtf8Label", "{\"ma\xFFin\": " + record() + "}"}),
    [](const ::testing::TestParamInfo<RejectCase>& test) { return test.param.name; });

// Two spaces of indentation per level, members in a fixed order, and no newline after the last
// brace.
TEST(WindowStateJson, WritesTheExactLayout) {
  const WindowState main{1280, 800, 10, -20, 5, 6, true, false, true, false};
  const WindowState mini{300, 120, 0, 0, 0, 0, false, true, true, false};
  const std::string main_text = R"(  "main": {
    "width": 1280,
    "height": 800,
    "x": 10,
    "y": -20,
    "prev_x": 5,
    "prev_y": 6,
    "maximized": true,
    "visible": false,
    "decorated": true,
    "fullscreen": false
  })";
  const std::string mini_text = R"(  "mini-player": {
    "width": 300,
    "height": 120,
    "x": 0,
    "y": 0,
    "prev_x": 0,
    "prev_y": 0,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  })";

  // An empty map stays on one line, without the line breaks that surround records.
  EXPECT_EQ(format_window_states({}), "{}");
  EXPECT_EQ(format_window_states({{"main", main}}), "{\n" + main_text + "\n}");
  // The comma follows the closing brace of a record directly, and the last record has none.
  EXPECT_EQ(format_window_states({{"main", main}, {"mini-player", mini}}),
            "{\n" + main_text + ",\n" + mini_text + "\n}");
}

TEST(WindowStateJson, ReadsBackWhatItWrites) {
  // Covers the integer limits and a label that needs escaping for its quotes and backslash; its
  // last two bytes are one UTF-8 letter that must come back unchanged.
  const WindowStateMap states{
      {"main", {4294967295u, 0, -2147483648, 2147483647, -1, 1, true, true, false, true}},
      {"label \"with\" quotes\\ and \xD0\xAF", {1, 2, 3, 4, 5, 6, false, false, true, false}},
  };
  const auto read = parse_window_states(format_window_states(states));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, states);
}

}  // namespace
}  // namespace nelv::integration
