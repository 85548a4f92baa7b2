#include "platform/windowing.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/logic/windowing_choice.hpp"

namespace nelv::platform {
namespace {

std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

}  // namespace

void choose_windowing_backend() {
  const auto backends = backends_to_allow({.gdk_backend = environment("GDK_BACKEND"),
                                           .wayland_display = environment("WAYLAND_DISPLAY"),
                                           .x11_display = environment("DISPLAY")});
  if (backends) gdk_set_allowed_backends(std::string(*backends).c_str());
}

WindowingBackend windowing_backend() {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) return WindowingBackend::wayland;
#endif
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  return wayland_display && *wayland_display ? WindowingBackend::xwayland : WindowingBackend::x11;
}

}  // namespace nelv::platform
