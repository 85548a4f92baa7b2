#pragma once
// What the session's Wayland compositor tells a client of itself and of its
// outputs, asked on a short connection of the shell's own before GTK starts
// (GTK opens its own afterwards).

#include <optional>

namespace nelv::platform {

struct WaylandOutputs {
  int largest_scale = 1;  // the largest wl_output scale; 1 when no output has told one
  bool kwin = false;      // the compositor offers KDE's decoration protocol, as KWin does
};

// None when the compositor cannot be reached or does not answer within a
// second or so: the choice then stays as without scaled screens.
std::optional<WaylandOutputs> ask_wayland_outputs();

}  // namespace nelv::platform
