#include "platform/windowing.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/logic/bounded_file.hpp"
#include "platform/logic/windowing_choice.hpp"
#include "platform/wayland_outputs.hpp"

namespace nelv::platform {
namespace {

std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// A kwinrc is a few kilobytes; a larger one is not read.
constexpr std::size_t kMaxKwinrcSize = std::size_t{1} << 20;

// KDE's settings write the user's kwinrc; a scale for X11 programs set only
// system-wide is not looked for.
std::optional<double> kwin_x11_self_scale_of_user() {
  const auto text =
      read_bounded_file(std::filesystem::path(g_get_user_config_dir()) / "kwinrc", kMaxKwinrcSize);
  return text ? kwin_x11_self_scale(*text) : std::nullopt;
}

// KDE's protocols are offered by other compositors too (wlroots' offer its
// decoration protocol): only a Plasma session reads a kwinrc, and a kwinrc
// left behind must not scale X11 windows that sway, say, scales again.
bool kwin_session(const WaylandOutputs& outputs) {
  const auto desktops = environment("XDG_CURRENT_DESKTOP");
  return outputs.kwin && desktops && desktop_list_names(*desktops, "KDE");
}

std::optional<CompositorFacts> ask_compositor() {
  const auto outputs = ask_wayland_outputs();
  if (!outputs) return std::nullopt;
  return CompositorFacts{
      .largest_output_scale = outputs->largest_scale,
      .x11_self_scale = kwin_session(*outputs) ? kwin_x11_self_scale_of_user() : std::nullopt};
}

}  // namespace

void choose_windowing_backend() {
  const WindowingChoice choice =
      choose_windowing({.gdk_backend = environment("GDK_BACKEND"),
                        .wayland_display = environment("WAYLAND_DISPLAY"),
                        .x11_display = environment("DISPLAY"),
                        .gdk_scale = environment("GDK_SCALE")},
                       ask_compositor);
  if (choice.backends) gdk_set_allowed_backends(std::string(*choice.backends).c_str());
  // Before GTK reads it; the web engine's processes inherit it too.
  if (choice.x11_scale) g_setenv("GDK_SCALE", std::to_string(*choice.x11_scale).c_str(), FALSE);
}

WindowingBackend windowing_backend() {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) return WindowingBackend::wayland;
#endif
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  return wayland_display && *wayland_display ? WindowingBackend::xwayland : WindowingBackend::x11;
}

}  // namespace nelv::platform
