#include "platform/logic/color_scheme.hpp"

namespace nelv::platform {

ColorScheme color_scheme_from_portal(std::uint32_t value) {
  switch (value) {
    case 1:
      return ColorScheme::prefer_dark;
    case 2:
      return ColorScheme::prefer_light;
    default:
      return ColorScheme::no_preference;
  }
}

std::optional<bool> prefer_dark_theme(std::optional<ColorScheme> desktop) {
  if (desktop == ColorScheme::prefer_dark) return true;
  if (desktop == ColorScheme::prefer_light) return false;
  return std::nullopt;
}

}  // namespace nelv::platform
