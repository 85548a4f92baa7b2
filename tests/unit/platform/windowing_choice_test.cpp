#include "platform/logic/windowing_choice.hpp"

#include <gtest/gtest.h>

namespace nelv::platform {
namespace {

struct SessionCase {
  const char* name;
  SessionDisplays session;
  std::optional<std::string_view> backends;
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class WindowingChoice : public ::testing::TestWithParam<SessionCase> {};

TEST_P(WindowingChoice, PrefersXWaylandUnlessTheUserChose) {
  EXPECT_EQ(backends_to_allow(GetParam().session), GetParam().backends);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowingChoice,
    ::testing::Values(
        SessionCase{"X11Session", {std::nullopt, std::nullopt, ":0"}, std::nullopt},
        SessionCase{"WaylandWithXWayland", {std::nullopt, "wayland-0", ":1"}, "x11"},
        // Without XWayland the Wayland backend is the only one that can work.
        SessionCase{
            "WaylandWithoutXWayland", {std::nullopt, "wayland-0", std::nullopt}, std::nullopt},
        SessionCase{"EmptyDisplayIsUnset", {std::nullopt, "wayland-0", ""}, std::nullopt},
        SessionCase{"UserChoseWayland", {"wayland", "wayland-0", ":1"}, std::nullopt},
        SessionCase{"UserChoseX11", {"x11", "wayland-0", ":1"}, std::nullopt},
        SessionCase{"EmptyChoiceIsNone", {"", "wayland-0", ":1"}, "x11"}));

}  // namespace
}  // namespace nelv::platform
