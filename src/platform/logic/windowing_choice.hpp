#pragma once
// Which of GTK's windowing backends the shell runs on. Under a Wayland
// session GTK 3 would pick its Wayland backend, where a window can neither
// stay above others nor learn where it is; the X server the session runs for
// X11 programs (XWayland) offers both, so the shell prefers it there.

#include <optional>
#include <string_view>

namespace nelv::platform {

// The environment variables the choice depends on, as found (nullopt: unset).
struct SessionDisplays {
  std::optional<std::string_view> gdk_backend;      // GDK_BACKEND: the user's own choice
  std::optional<std::string_view> wayland_display;  // WAYLAND_DISPLAY
  std::optional<std::string_view> x11_display;      // DISPLAY
};

// The backend list to hand to GTK before it starts, or nullopt to leave
// GTK's own order: on X11, without XWayland, or when the user set GDK_BACKEND
// (which is also how to opt out: GDK_BACKEND=wayland).
std::optional<std::string_view> backends_to_allow(const SessionDisplays& session);

}  // namespace nelv::platform
