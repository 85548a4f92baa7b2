#include "integration/window_state_service.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/config.hpp"
#include "core/window_labels.hpp"
#include "integration/logic/window_restore.hpp"
#include "integration/logic/window_state_file.hpp"

namespace nelv::integration {
namespace {

// What the shell remembers. Visibility, decorations and full-screen state
// stay as the shell creates its windows.
constexpr StateFlags kSupportedFlags = kStateSize | kStatePosition | kStateMaximized;

// X11 window sides are 16-bit numbers: a larger saved size is cut down rather
// than handed to the server, which would refuse it.
constexpr std::int64_t kLargestSide = 32767;

std::vector<MonitorRect> monitors_of(const platform::Window& window) {
  std::vector<MonitorRect> monitors;
  for (const platform::Rect& area : window.available_monitors()) {
    monitors.push_back({{area.x, area.y},
                        {static_cast<std::uint32_t>(std::max(area.width, 0)),
                         static_cast<std::uint32_t>(std::max(area.height, 0))}});
  }
  return monitors;
}

// The file holds physical pixels; the toolkit works in logical ones.
int logical_length(std::uint32_t physical, int scale) {
  return static_cast<int>(std::min<std::int64_t>(physical / scale, kLargestSide));
}

WindowSnapshot live_snapshot(const platform::Window& window) {
  const int scale = window.scale_factor();
  const platform::Size size = window.inner_size();
  const platform::Point place = window.outer_position();
  WindowSnapshot snapshot;
  snapshot.inner_size = {static_cast<std::uint32_t>(std::max(size.width, 0) * scale),
                         static_cast<std::uint32_t>(std::max(size.height, 0) * scale)};
  snapshot.outer_position = {place.x * scale, place.y * scale};
  snapshot.maximized = window.is_maximized();
  snapshot.minimized = window.is_minimized();
  snapshot.visible = window.is_visible();
  return snapshot;
}

}  // namespace

WindowStateService::WindowStateService(std::set<std::string, std::less<>> excluded,
                                       StateFlags flags)
    : excluded_(std::move(excluded)), flags_(flags) {}

StateFlags WindowStateService::flags_for(const platform::Window& window) const {
  // A place the compositor does not tell reads (0, 0): saving it would lose
  // the one an X11 session remembered, and moving the window does nothing.
  return window.reports_position() ? flags_ : flags_ & ~kStatePosition;
}

WindowStateService::~WindowStateService() {
  for (auto& [label, tracked] : tracked_)
    if (tracked.pending_check) g_source_remove(tracked.pending_check);
}

std::expected<void, std::string> WindowStateService::start(platform::App& app) {
  if (flags_ & ~kSupportedFlags)
    return std::unexpected("only size, position and maximised state can be restored");
  app_ = &app;
  // Without a configuration directory nothing was saved and nothing will be.
  if (auto directory = core::app_config_directory()) {
    directory_ = std::move(*directory);
    cache_ = load_window_state_file(*directory_);
  }
  return {};
}

void WindowStateService::window_created(platform::Window& window) {
  const std::string label = window.label();
  if (excluded_.contains(label)) return;
  restore(window);
  tracked_.try_emplace(label);
  window.add_geometry_listener([this, label](platform::Window& changed) {
    tracked_[label].normal_sizes.observe(live_snapshot(changed));
    schedule_check(label);
  });
  window.add_close_request_listener([this](platform::Window& closing) { record_leaving(closing); });
  // A window manager places a re-mapped window as it likes, and GTK forgets
  // an unmapped window's place: a window hidden to the tray is put back
  // where it was when it was hidden.
  window.add_hide_listener([this](platform::Window& hiding) { record_leaving(hiding); });
  window.add_show_listener([this](platform::Window& showing) { reshow(showing); });
}

void WindowStateService::restore(platform::Window& window) {
  std::lock_guard caching(cache_lock_);
  WindowState& saved = cache_[window.label()];
  if (is_default(saved)) {
    // Nothing saved: the record starts as the window is made, so a window
    // never shown in this run is still saved with its own size.
    saved = record_from_window(live_snapshot(window), flags_for(window));
    return;
  }
  apply(window, saved);
}

void WindowStateService::reshow(platform::Window& window) {
  // The first show keeps what creation applied, or the window manager's
  // choice for a window with nothing saved.
  if (!tracked_[window.label()].last_shown) return;
  std::lock_guard caching(cache_lock_);
  apply(window, cache_[window.label()]);
}

void WindowStateService::apply(platform::Window& window, const WindowState& saved) {
  applying_ = true;
  const RestorePlan plan = plan_restore(saved, monitors_of(window), flags_for(window));
  const int scale = window.scale_factor();
  if (plan.position) {
    window.move({plan.position->x / scale, plan.position->y / scale});
    tracked_[window.label()].normal_place = plan.position;
  }
  if (plan.size && plan.size->width > 0 && plan.size->height > 0)
    window.resize(
        {logical_length(plan.size->width, scale), logical_length(plan.size->height, scale)});
  if (plan.maximize) window.maximize();
  applying_ = false;
}

void WindowStateService::schedule_check(const std::string& label) {
  Tracked& tracked = tracked_[label];
  if (tracked.pending_check) return;
  // The window manager reports a maximise or a move as a state change and
  // several configure notifications; looking once those at hand have all
  // been handled sees the window's state and geometry together. The look
  // comes before redrawing, which a playing page keeps busy, so that no
  // arrangement is missed for want of an idle moment.
  struct Check {
    WindowStateService* service;
    std::string label;
  };
  tracked.pending_check = g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        const auto* check = static_cast<Check*>(data);
        check->service->tracked_[check->label].pending_check = 0;
        check->service->check_geometry(check->label);
        return G_SOURCE_REMOVE;
      },
      new Check{this, label}, [](gpointer data) { delete static_cast<Check*>(data); });
}

void WindowStateService::check_geometry(const std::string& label) {
  Tracked& tracked = tracked_[label];
  if (tracked.pending_check) {
    g_source_remove(tracked.pending_check);
    tracked.pending_check = 0;
  }
  platform::Window* window = app_->find_window(label);
  // A hidden window reports no place of its own: nothing to follow.
  if (!window || !window->is_visible()) return;
  const WindowSnapshot now = live_snapshot(*window);
  tracked.last_shown = now;
  const StateFlags flags = flags_for(*window);

  if (applying_) return;
  std::lock_guard caching(cache_lock_);
  WindowState& record = cache_[label];
  if (const auto normal = tracked.normal_sizes.before_maximizing(now.inner_size);
      now.maximized && !now.minimized && normal) {
    record_resize(record, *normal, false, false, flags);
  } else {
    record_resize(record, now.inner_size, now.minimized, now.maximized, flags);
  }
  if (now.outer_position != Position{record.x, record.y})
    record_move(record, now.outer_position, now.minimized, flags);
  // Un-maximising brings a window back to its previous place, so that place
  // is where the window last was as a normal window: a window can be
  // maximised where it stands, without a move, and while it is maximised the
  // window manager may report passing places that are no place of the user's.
  if (!now.maximized && !now.minimized) tracked.normal_place = now.outer_position;
  if ((flags & kStatePosition) && tracked.normal_place) {
    record.prev_x = tracked.normal_place->x;
    record.prev_y = tracked.normal_place->y;
  }
}

void WindowStateService::record_leaving(platform::Window& window) {
  check_geometry(window.label());
  const auto now = snapshot(window);
  if (!now) return;
  std::lock_guard caching(cache_lock_);
  update_from_window(cache_[window.label()], *now, flags_for(window));
}

std::optional<WindowSnapshot> WindowStateService::snapshot(platform::Window& window) {
  Tracked& tracked = tracked_[window.label()];
  if (window.is_visible()) {
    tracked.last_shown = live_snapshot(window);
    return tracked.last_shown;
  }
  if (!tracked.last_shown) return std::nullopt;
  WindowSnapshot hidden = *tracked.last_shown;
  hidden.visible = false;
  return hidden;
}

void WindowStateService::exit(platform::App& app) {
  if (!directory_) return;
  // Geometry the window manager reported just before the exit may not have
  // been looked at yet.
  for (const auto& [label, tracked] : tracked_) check_geometry(label);
  std::lock_guard caching(cache_lock_);
  for (auto& [label, record] : cache_) {
    if (excluded_.contains(label)) continue;
    platform::Window* window = app.find_window(label);
    if (!window) continue;
    if (const auto now = snapshot(*window)) update_from_window(record, *now, flags_for(*window));
  }
  // Nobody is left to tell: a failed save keeps the previous file as it was.
  (void)save_window_state_file(*directory_, cache_);
}

WindowStateService make_window_state() {
  return WindowStateService(std::set<std::string, std::less<>>{core::kSplashLabel},
                            kShellStateFlags);
}

}  // namespace nelv::integration
