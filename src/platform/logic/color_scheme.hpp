#pragma once
// The desktop's light or dark choice as the Settings portal publishes it
// (`color-scheme` in `org.freedesktop.appearance`), and what GTK's dark-theme
// preference becomes from it. WebKitGTK gives pages `prefers-color-scheme`
// from that preference, so the pages follow the desktop through it.

#include <cstdint>
#include <optional>

namespace nelv::platform {

enum class ColorScheme { no_preference, prefer_dark, prefer_light };

// The portal's number: 0 no preference, 1 dark, 2 light. The portal
// documents that a value it may add later is to be read as no preference.
ColorScheme color_scheme_from_portal(std::uint32_t value);

// What `gtk-application-prefer-dark-theme` is set to for the desktop's
// choice (none: no portal answered); nullopt leaves GTK's own setting,
// from the theme, settings.ini or XSETTINGS, standing.
std::optional<bool> prefer_dark_theme(std::optional<ColorScheme> desktop);

}  // namespace nelv::platform
