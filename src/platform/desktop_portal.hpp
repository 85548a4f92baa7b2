#pragma once
// Where the desktop portal is on the session bus: every portal interface
// the shell uses is on this one object.

namespace nelv::platform {

inline constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalObjectPath = "/org/freedesktop/portal/desktop";

}  // namespace nelv::platform
