#pragma once
// Which of GTK's windowing backends the shell runs on, chosen before GTK
// starts. Under a Wayland session GTK 3 would pick its Wayland backend, where
// a window can neither stay above others nor learn where it is; the X server
// the session runs for X11 programs (XWayland) offers both, so the shell
// prefers it there, as long as the screens are not scaled: a scaling
// compositor draws an X11 window scaled up, blurred, unless it lets X11
// programs scale themselves, and then GTK has to be told the scale.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nelv::platform {

// The environment variables the choice depends on, as found (nullopt: unset).
struct SessionDisplays {
  std::optional<std::string_view> gdk_backend;      // GDK_BACKEND: the user's own choice
  std::optional<std::string_view> wayland_display;  // WAYLAND_DISPLAY
  std::optional<std::string_view> x11_display;      // DISPLAY
  std::optional<std::string_view> gdk_scale;        // GDK_SCALE: the user's own scale
};

// What the Wayland compositor tells of itself and of its screens.
struct CompositorFacts {
  // The largest of the outputs' scales. Wayland outputs tell whole numbers;
  // a compositor that scales by 1.25 or 1.5 tells 2, as it wants clients to
  // draw at 2 and scales their pictures down.
  int largest_output_scale = 1;
  // The scale KWin lets X11 programs draw at themselves (its "Legacy
  // applications (X11): Apply scaling themselves"): none where the
  // compositor is not KWin or KWin scales them up itself.
  std::optional<double> x11_self_scale;
};

struct WindowingChoice {
  // For gdk_set_allowed_backends; none: GTK's own order.
  std::optional<std::string_view> backends;
  // For GDK_SCALE, so that GTK on X11 draws at the scale the compositor
  // leaves to X11 programs; none: leave GDK_SCALE as it is.
  std::optional<int> x11_scale;
};

// `ask_compositor` is called only where the answer matters (a Wayland
// session with XWayland and no GDK_BACKEND of the user's); it gives none when
// the compositor could not be asked, and then XWayland stays the choice.
WindowingChoice choose_windowing(
    const SessionDisplays& session,
    const std::function<std::optional<CompositorFacts>()>& ask_compositor);

// KWin's scale for X11 programs from the text of a kwinrc: the `Scale` of
// its `[Xwayland]` group when it is a number above 1, which is how KWin keeps
// "Apply scaling themselves"; none otherwise (1 is "scaled by the system").
std::optional<double> kwin_x11_self_scale(std::string_view kwinrc);

// Whether XDG_CURRENT_DESKTOP's colon-separated list names `desktop`.
bool desktop_list_names(std::string_view desktops, std::string_view desktop);

}  // namespace nelv::platform
