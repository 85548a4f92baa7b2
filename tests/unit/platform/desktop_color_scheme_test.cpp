#include "platform/desktop_color_scheme.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "platform/gobject_ptr.hpp"

namespace nelv::platform {
namespace {

struct ValueCase {
  const char* name;
  const char* text;  // GVariant text form; null: no value at all
  std::optional<ColorScheme> scheme;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class PortalColorScheme : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PortalColorScheme, IsReadFromWhatEachMethodAnswers) {
  const ValueCase& c = GetParam();
  const GVariantPtr value(
      c.text ? g_variant_ref_sink(g_variant_parse(nullptr, c.text, nullptr, nullptr, nullptr))
             : nullptr);
  ASSERT_TRUE(!c.text || value) << c.text;
  EXPECT_EQ(portal_color_scheme(value.get()), c.scheme);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortalColorScheme,
    ::testing::Values(
        // SettingChanged hands the number itself; ReadOne one variant round it.
        ValueCase{"setting_changed", "uint32 1", ColorScheme::prefer_dark},
        ValueCase{"read_one", "<uint32 2>", ColorScheme::prefer_light},
        // Read, the only method of the portal's version 1, a variant more.
        ValueCase{"read", "<<uint32 0>>", ColorScheme::no_preference},
        ValueCase{"unknown_number", "<uint32 7>", ColorScheme::no_preference},
        ValueCase{"deeper_than_read", "<<<uint32 1>>>", std::nullopt},
        ValueCase{"other_type", "<<'prefer-dark'>>", std::nullopt},
        ValueCase{"signed_number", "<int32 1>", std::nullopt},
        ValueCase{"no_value", nullptr, std::nullopt}));

}  // namespace
}  // namespace nelv::platform
