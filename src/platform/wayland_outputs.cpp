#include "platform/wayland_outputs.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace nelv::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A compositor that accepts the connection and then says nothing must not
// hold up the start.
constexpr std::chrono::milliseconds kAnswerLimit{1500};
// The scale event came with version 2.
constexpr std::uint32_t kOutputVersion = 2;

struct Probe {
  wl_registry* registry = nullptr;
  std::vector<wl_output*> outputs;
  WaylandOutputs found;
};

void on_output_geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t, const char*, const char*, std::int32_t) {}
void on_output_mode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void on_output_done(void*, wl_output*) {}
void on_output_scale(void* data, wl_output*, std::int32_t scale) {
  auto* probe = static_cast<Probe*>(data);
  probe->found.largest_scale = std::max(probe->found.largest_scale, scale);
}

constexpr wl_output_listener kOutputListener{on_output_geometry, on_output_mode, on_output_done,
                                             on_output_scale,    nullptr,        nullptr};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
  auto* probe = static_cast<Probe*>(data);
  // KDE's decoration protocol: KWin offers it, and so do the compositors
  // built on wlroots, so it only counts in a session that says it is KDE's.
  if (std::strcmp(interface, "org_kde_kwin_server_decoration_manager") == 0)
    probe->found.kwin = true;
  if (std::strcmp(interface, wl_output_interface.name) != 0 || version < kOutputVersion) return;
  auto* output = static_cast<wl_output*>(
      wl_registry_bind(registry, name, &wl_output_interface, kOutputVersion));
  probe->outputs.push_back(output);
  wl_output_add_listener(output, &kOutputListener, probe);
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

void on_sync_done(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

constexpr wl_callback_listener kSyncListener{on_sync_done};

// wl_display_roundtrip, with a deadline: the requests so far are sent and
// every event they cause is dispatched, unless the compositor is too slow or
// the connection breaks.
bool roundtrip(wl_display* display, Clock::time_point deadline) {
  bool done = false;
  wl_callback* sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &kSyncListener, &done);
  bool broken = false;
  while (!done && !broken) {
    if (wl_display_prepare_read(display) != 0) {
      broken = wl_display_dispatch_pending(display) < 0;
      continue;
    }
    const bool unsent = wl_display_flush(display) < 0;
    if (unsent && errno != EAGAIN) {
      wl_display_cancel_read(display);
      broken = true;
      continue;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd connection{wl_display_get_fd(display),
                      static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
    const int ready = left > 0 ? ::poll(&connection, 1, static_cast<int>(left)) : 0;
    if (ready <= 0 || !(connection.revents & (POLLIN | POLLERR | POLLHUP))) {
      wl_display_cancel_read(display);
      broken = ready == 0 || (ready < 0 && errno != EINTR);
      continue;
    }
    broken = wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0;
  }
  wl_callback_destroy(sync);
  return done;
}

}  // namespace

std::optional<WaylandOutputs> ask_wayland_outputs() {
  // WAYLAND_DISPLAY, a name in XDG_RUNTIME_DIR or a full path, as GTK reads it.
  std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display(wl_display_connect(nullptr),
                                                                        wl_display_disconnect);
  if (!display) return std::nullopt;
  const auto deadline = Clock::now() + kAnswerLimit;
  Probe probe;
  probe.registry = wl_display_get_registry(display.get());
  wl_registry_add_listener(probe.registry, &kRegistryListener, &probe);
  // The first answer lists the globals, the second the outputs' properties.
  const bool answered = roundtrip(display.get(), deadline) && roundtrip(display.get(), deadline);
  for (wl_output* output : probe.outputs) wl_output_destroy(output);
  wl_registry_destroy(probe.registry);
  if (!answered) return std::nullopt;
  return probe.found;
}

}  // namespace nelv::platform
