/*
 * Checks the choice between running natively on Wayland and going through XWayland, and the two
 * parsers for desktop settings tested beside it. choose_windowing takes the session's displays and
 * a callback that asks the compositor for its facts, and returns a backend list and an X11 scale,
 * either of which may be absent. The parsers read KWin's own scale for X11 programs and look up a
 * desktop's name in the session's list.
 */
#include "platform/logic/windowing_choice.hpp"

#include <gtest/gtest.h>

namespace nelv::platform {
namespace {

constexpr CompositorFacts kUnscaled{1, std::nullopt};
constexpr CompositorFacts kScaled{2, std::nullopt};
// The first number is the screens' scale, the second the factor by which X11 programs are left to
// scale themselves.
constexpr CompositorFacts kScaledKwinLettingX11Scale{2, 2.0};

// Both displays are present, with neither a backend nor a scale set by the user, so the
// compositor's facts decide.
constexpr SessionDisplays kWayland{std::nullopt, "wayland-0", ":1", std::nullopt};

TEST(WindowingChoice, LeavesGtkItsOwnOrderWithoutXWaylandOrWithTheUsersBackend) {
  // An empty X11 display name counts the same as none.
  for (const SessionDisplays& session : {
           SessionDisplays{std::nullopt, std::nullopt, ":0"},  // an X11 session
           // Without XWayland the Wayland backend is the only one that can work.
           SessionDisplays{std::nullopt, "wayland-0", std::nullopt},
           SessionDisplays{std::nullopt, "wayland-0", ""},
           SessionDisplays{"x11", "wayland-0", ":1"},
           SessionDisplays{"wayland", "wayland-0", ":1"},
       }) {
    // Records whether the callback ran: the compositor must not be asked when the session alone
    // settles the choice.
    bool asked = false;
    const WindowingChoice choice = choose_windowing(session, [&] {
      asked = true;
      return std::optional(kScaled);
    });
    EXPECT_EQ(choice.backends, std::nullopt);
    EXPECT_EQ(choice.x11_scale, std::nullopt);
    EXPECT_FALSE(asked) << "nothing the compositor says changes it";
  }
}

struct SessionCase {
  const char* name;
  SessionDisplays session;
  std::optional<CompositorFacts> facts;  // none: the compositor does not answer
  std::optional<std::string_view> backends;
  // Defaults to none, so a case that leaves it out also checks that no scale is set.
  std::optional<int> x11_scale = std::nullopt;
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class WindowingChoiceTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(WindowingChoiceTest, RunsNativelyOnlyOnScaledScreensThatScaleX11ProgramsUp) {
  const SessionCase& c = GetParam();
  const WindowingChoice choice = choose_windowing(c.session, [&] { return c.facts; });
  EXPECT_EQ(choice.backends, c.backends);
  EXPECT_EQ(choice.x11_scale, c.x11_scale);
}

// Scaled screens alone lead to `wayland,x11`; once X11 programs scale themselves, `x11` is kept
// and the scale is passed on. Only its whole part is used: 2.5 gives 2, while 1.5 would give 1 and
// so sets nothing. A scale already set by the user, here `3`, leaves x11_scale empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowingChoiceTest,
    ::testing::Values(
        SessionCase{"EmptyChoiceIsNone", {"", "wayland-0", ":1"}, kUnscaled, "x11"},
        SessionCase{"UnscaledScreens", kWayland, kUnscaled, "x11"},
        SessionCase{"CompositorNotAnswering", kWayland, std::nullopt, "x11"},
        SessionCase{"ScaledScreens", kWayland, kScaled, "wayland,x11"},
        SessionCase{"ScaledScreensWhereX11ProgramsScale", kWayland, kScaledKwinLettingX11Scale,
                    "x11", 2},
        SessionCase{"X11ProgramsScaleAndTheUserSetTheScale",
                    {std::nullopt, "wayland-0", ":1", "3"},
                    kScaledKwinLettingX11Scale,
                    "x11"},
        // GTK scales by whole numbers; the rest is the desktop's font resolution.
        SessionCase{"X11ProgramsScaleByAFraction", kWayland, CompositorFacts{2, 2.5}, "x11", 2},
        SessionCase{"X11ProgramsScaleByLessThanTwo", kWayland, CompositorFacts{2, 1.5}, "x11"}));

TEST(KwinX11SelfScale, ReadsTheScaleOfTheXwaylandGroupOnly) {
  struct Case {
    const char* kwinrc;
    std::optional<double> scale;
  };
  // Spaces around the equals sign and a carriage return at the line's end are tolerated, but the
  // value must be a number throughout, so `2x` gives none. Numbers that make no usable scale, such
  // as `inf`, `1e308` and `-2`, give none as well.
  for (const auto& [kwinrc, scale] : {
           Case{"[Xwayland]\nScale=2\n", 2.0},
           Case{"[Compositing]\nScale=3\n[Xwayland]\nScale = 1.5\r\n[Wayland]\nScale=4", 1.5},
           Case{"[Xwayland]\nScale=2\nScale=1.25\n", 1.25},  // the last of a key given twice
           Case{"[Xwayland]\nScale=1\n", std::nullopt},      // scaled by the system
           Case{"[Wayland]\nScale=2\n", std::nullopt},
           Case{"Scale=2\n", std::nullopt},
           Case{"[Xwayland]\nScale=two\n", std::nullopt},
           Case{"[Xwayland]\nScale=2x\n", std::nullopt},
           Case{"[Xwayland]\nScale=inf\n", std::nullopt},
           Case{"[Xwayland]\nScale=1e308\n", std::nullopt},
           Case{"[Xwayland]\nScale=-2\n", std::nullopt},
           Case{"[Xwayland]\nXwaylandScale=2\n", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(kwin_x11_self_scale(kwinrc), scale) << kwinrc;
  }
}

TEST(DesktopListNames, FindsADesktopAmongTheSessionsList) {
  struct Case {
    const char* desktops;
    bool kde;
  };
  // The list is separated by colons and an empty element, as after `KDE:`, does no harm.
  for (const auto& [desktops, kde] : {
           Case{"KDE", true},
           Case{"ubuntu:KDE", true},
           Case{"KDE:", true},
           Case{"sway", false},
           Case{"GNOME:GNOME-Classic", false},
           Case{"KDEX:KD", false},  // names, not prefixes
           Case{"", false},
       }) {
    EXPECT_EQ(desktop_list_names(desktops, "KDE"), kde) << desktops;
  }
}

}  // namespace
}  // namespace nelv::platform
