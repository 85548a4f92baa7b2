#pragma once
// The labels every window lookup goes by, and what marks the main window's
// documents as running inside the desktop shell.

namespace nelv::core {

inline constexpr const char* kSplashLabel = "splash";
inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kMiniPlayerLabel = "mini-player";

// Marks every document of the main window as running inside the desktop shell.
inline constexpr const char* kDesktopFlagScript = "window.__NELV_DESKTOP__ = true;";

}  // namespace nelv::core
