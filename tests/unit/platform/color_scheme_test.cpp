/*
 * Runs portal values through both steps, first to a colour scheme and then to GTK's dark
 * preference, with one parameterised test over a table.
 */
#include "platform/logic/color_scheme.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace nelv::platform {
namespace {

// In prefer_dark, false and none differ: false actively asks for the light theme, none leaves the
// setting alone.
struct SchemeCase {
  const char* name;
  std::optional<std::uint32_t> portal;  // none: no portal answered
  std::optional<bool> prefer_dark;      // none: GTK's own setting stands
};

void PrintTo(const SchemeCase& c, std::ostream* out) { *out << c.name; }

class PreferDarkTheme : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(PreferDarkTheme, FollowsTheDesktopOnlyWhereItChose) {
  const SchemeCase& c = GetParam();
  // A missing portal value skips the conversion, so "no portal" and "no preference" reach the
  // function as different inputs but must give the same answer.
  const std::optional<ColorScheme> desktop =
      c.portal ? std::optional(color_scheme_from_portal(*c.portal)) : std::nullopt;
  EXPECT_EQ(prefer_dark_theme(desktop), c.prefer_dark);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferDarkTheme,
                         ::testing::Values(SchemeCase{"dark", 1, true},
                                           SchemeCase{"light", 2, false},
                                           SchemeCase{"no_preference", 0, std::nullopt},
                                           // A value a later portal may add reads as no preference.
                                           SchemeCase{"unknown_value", 3, std::nullopt},
                                           SchemeCase{"largest_value", UINT32_MAX, std::nullopt},
                                           SchemeCase{"no_portal", std::nullopt, std::nullopt}));

}  // namespace
}  // namespace nelv::platform
