#pragma once
// Brings the application's windows back with the size, place and maximised
// state they had when the application last ended: the saved state is read
// when the application starts, applied as each window is created, kept up to
// date while the windows live and written back at an orderly exit.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "integration/logic/window_state.hpp"
#include "integration/logic/window_state_tracking.hpp"
#include "platform/application.hpp"
#include "platform/service.hpp"

namespace nelv::integration {

class WindowStateService final : public platform::Service {
 public:
  // Windows whose label is in `excluded` are neither restored nor recorded.
  // `flags` may name size, position and maximised state; naming anything
  // else makes start() fail.
  WindowStateService(std::set<std::string, std::less<>> excluded, StateFlags flags);
  WindowStateService(const WindowStateService&) = delete;
  WindowStateService& operator=(const WindowStateService&) = delete;
  ~WindowStateService() override;

  std::string_view name() const override { return "window state"; }
  // Loads the state file; a missing, unreadable or malformed one gives an
  // empty cache, never an error.
  std::expected<void, std::string> start(platform::App& app) override;
  void window_created(platform::Window& window) override;
  // Refreshes the records of the live windows and writes the file.
  void exit(platform::App& app) override;

 private:
  // What the service knows of one window apart from its record. GUI thread only.
  struct Tracked {
    // The window's state when it was last seen on screen: a hidden window
    // reports no useful place, so it is saved where it was last shown.
    std::optional<WindowSnapshot> last_shown;
    // Where the window last was while neither maximised nor minimised.
    std::optional<Position> normal_place;
    NormalSizeHistory normal_sizes;
    guint pending_check = 0;  // idle source that looks at the window's geometry
  };

  // What is remembered of `window` on the windowing system it is on.
  StateFlags flags_for(const platform::Window& window) const;
  // At creation: applies the saved record, or starts one from the window.
  void restore(platform::Window& window);
  // Before a window hidden in this run is shown again: puts it back as it
  // was when it was hidden.
  void reshow(platform::Window& window);
  // Caller holds the cache lock.
  void apply(platform::Window& window, const WindowState& saved);
  void schedule_check(const std::string& label);
  void check_geometry(const std::string& label);
  // Brings the record up to date before a close request or a hide.
  void record_leaving(platform::Window& window);
  // The window's state now if it is on screen, else when it last was; none
  // for a window that has not been shown in this run.
  std::optional<WindowSnapshot> snapshot(platform::Window& window);

  const std::set<std::string, std::less<>> excluded_;
  const StateFlags flags_;
  platform::App* app_ = nullptr;
  std::optional<std::filesystem::path> directory_;  // none when it cannot be determined
  // Set while saved state is applied: the geometry that applying it reports
  // is the saved state, not the user's doing.
  bool applying_ = false;
  std::mutex cache_lock_;
  WindowStateMap cache_;
  std::map<std::string, Tracked, std::less<>> tracked_;
};

// The service as the shell registers it: `splash` excluded, size, position
// and maximised state remembered.
WindowStateService make_window_state();

}  // namespace nelv::integration
