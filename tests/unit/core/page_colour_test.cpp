#include "core/page_colour.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nelv::core {
namespace {

using platform::Rgb;

struct ColourCase {
  const char* value;
  std::optional<Rgb> expected;
};

class CssColour : public testing::TestWithParam<ColourCase> {};

TEST_P(CssColour, Parses) { EXPECT_EQ(parse_css_colour(GetParam().value), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Values, CssColour,
    testing::Values(
        ColourCase{"#0a0b0c", Rgb{10, 11, 12}}, ColourCase{" #FFF ", Rgb{255, 255, 255}},
        ColourCase{"rgb(3, 2, 1)", Rgb{3, 2, 1}}, ColourCase{"rgb(100% 0% 50%)", Rgb{255, 0, 128}},
        ColourCase{"RGBA(3 2 1 / 0.5)", Rgb{3, 2, 1}},
        // The reference points of OKLCH: white, black and sRGB red.
        ColourCase{"oklch(1 0 0)", Rgb{255, 255, 255}}, ColourCase{"oklch(0% 0 0)", Rgb{0, 0, 0}},
        ColourCase{"oklch(0.62796 0.25768 29.234deg)", Rgb{255, 0, 0}},
        ColourCase{"oklch(0.085 0.006 75)", Rgb{3, 2, 1}},
        // Out of the sRGB gamut: clipped, not wrapped.
        ColourCase{"oklch(0.9 0.4 145)", Rgb{0, 255, 0}}, ColourCase{"black", std::nullopt},
        ColourCase{"#12345", std::nullopt}, ColourCase{"#gg0000", std::nullopt},
        ColourCase{"rgb(1, 2)", std::nullopt}, ColourCase{"rgb(1px 2 3)", std::nullopt},
        ColourCase{"oklch(0.5 0.1 1turn)", std::nullopt},
        ColourCase{"oklch(0.5 0.1 nan)", std::nullopt}, ColourCase{"var(--dark)", std::nullopt},
        ColourCase{"linear-gradient(#000, #fff)", std::nullopt}, ColourCase{"", std::nullopt}));

struct PageCase {
  const char* name;
  const char* html;
  std::optional<Rgb> expected;
};

class PageBackground : public testing::TestWithParam<PageCase> {};

TEST_P(PageBackground, ComesFromTheRootRule) {
  EXPECT_EQ(page_background_colour(GetParam().html), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageBackground,
    testing::Values(
        PageCase{"shorthand", "<style>html, body { margin: 0; background: #010203 }</style>",
                 Rgb{1, 2, 3}},
        PageCase{"longhand wins", "<STYLE>body{background:#fff;background-color:#000}</STYLE>",
                 Rgb{0, 0, 0}},
        PageCase{"after other rules", "<style>.a{background:#fff} body{background:#123}</style>",
                 Rgb{0x11, 0x22, 0x33}},
        PageCase{"not a plain colour", "<style>body{background:url(x.png)}</style>", std::nullopt},
        PageCase{"no root rule", "<style>.a{background:#fff}</style>", std::nullopt},
        PageCase{"no style sheet", "<body style='background:#000'></body>", std::nullopt},
        PageCase{"unclosed", "<style>body{background:#000", std::nullopt}),
    [](const auto& test) {
      std::string name = test.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(PageBackground, OfTheSplashPageIsItsDarkBackground) {
  std::ifstream file(NELV_SOURCE_DIR "/frontend-stub/splash.html");
  std::stringstream html;
  html << file.rdbuf();
  EXPECT_EQ(page_background_colour(html.str()), (Rgb{3, 2, 1}));
}

}  // namespace
}  // namespace nelv::core
