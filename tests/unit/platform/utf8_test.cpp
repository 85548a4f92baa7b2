/*
 * Checks UTF-8 validation and repair together, from one table of byte strings. Each case gives the
 * input and its repaired form, and that pair also settles whether the input counts as valid. The
 * helper r builds the expected text for inputs that need replacements.
 */
#include "platform/logic/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nelv::platform {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string lossy;  // what to_utf8_lossy gives; equal to bytes when valid
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, ValidatesAndReplacesIllFormedParts) {
  const Utf8Case& c = GetParam();
  // Validity has no column of its own: a case whose repaired text equals its input is expected to
  // be valid, any other invalid.
  EXPECT_EQ(is_valid_utf8(c.bytes), c.lossy == c.bytes);
  EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy);
}

// `before`, `count` replacement characters, `after`: appended piece by piece,
// as GCC 12 at -O3 warns falsely on "literal" + std::string.
std::string r(std::string_view before, int count, std::string_view after = {}) {
  std::string text(before);
  for (int i = 0; i < count; ++i) text += kReplacement;
  return text.append(after);
}

// The number of replacements depends on how far the bytes could have begun a valid sequence. E2 80
// could, so the pair in TruncatedThreeBytes becomes one. After ED the byte A0 is not allowed, so
// in Surrogate the lead byte stands alone and A0 and 80 are strays: three replacements for three
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8,
    ::testing::Values(Utf8Case{"Empty", "", ""},
                      Utf8Case{"Ascii", "/usr/bin/nelv", "/usr/bin/nelv"},
                      Utf8Case{"TwoThreeAndFourBytes", "\xD0\xAF \xE2\x80\x94 \xF0\x9F\x8E\xB5",
                               "\xD0\xAF \xE2\x80\x94 \xF0\x9F\x8E\xB5"},
                      Utf8Case{"Edges", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
                               "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
                      Utf8Case{"StrayContinuation", "a\x80z", r("a", 1, "z")},
                      Utf8Case{"Latin1", "caf\xE9!", r("caf", 1, "!")},
                      // The longest prefix that could have become valid is one replacement.
                      Utf8Case{"TruncatedThreeBytes", "a\xE2\x80z", r("a", 1, "z")},
                      Utf8Case{"TruncatedAtTheEnd", "a\xF0\x9F\x8E", r("a", 1)},
                      Utf8Case{"Overlong", "\xC0\xAF", r("", 2)},
                      Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", r("", 3)},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", r("", 3)},
                      Utf8Case{"AboveU10FFFF", "\xF4\x90\x80\x80", r("", 4)},
                      Utf8Case{"InvalidLeadByte", "\xFF\xFE", r("", 2)}),
    [](const ::testing::TestParamInfo<Utf8Case>& test) { return test.param.name; });

}  // namespace
}  // namespace nelv::platform
