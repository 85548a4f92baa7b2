#pragma once
// Keeps the computer from suspending while the site plays: one inhibitor of
// suspend (never of the screen saver: music plays with the screen off),
// held through the desktop portal, GNOME's session manager or the older
// power-management interface, whichever the session has.
//
// Everything runs on the GUI thread, asynchronously: nothing here waits for
// the bus.

#include <memory>
#include <string_view>

#include "integration/logic/media_declaration.hpp"
#include "platform/service.hpp"
#include "platform/window_handle.hpp"

namespace nelv::integration {

// Told to the desktop with the inhibitor; the desktop may show it when it
// explains why it does not suspend.
inline constexpr const char* kInhibitReason = "Играет музыка";

class SuspendInhibitor final : public platform::Service {
 public:
  SuspendInhibitor();
  ~SuspendInhibitor() override;
  SuspendInhibitor(const SuspendInhibitor&) = delete;
  SuspendInhibitor& operator=(const SuspendInhibitor&) = delete;

  std::string_view name() const override { return "suspend inhibitor"; }
  // Connects and watches for the services. Without a session bus the
  // shell runs without an inhibitor.
  std::expected<void, std::string> start(platform::App& app) override;
  // Gives back what is held before the process goes.
  void exit(platform::App& app) override;
  // The process goes on after all: asks again while the site plays.
  void exit_abandoned(platform::App& app) override;

  // `main`, once it exists: the desktop is told the inhibitor is its while
  // it is on the screen.
  void set_main_window(platform::WindowHandle main);

  // The player's state after a declaration, or after the page went away
  // (`site_page_present` false): the inhibitor then goes at once; after a pause it goes
  // once playback has stayed off for a moment, so a short gap between two
  // tracks keeps it.
  void player_shows(const MediaDeclaration& declared, bool site_page_present);

  struct Inhibition;

 private:
  std::shared_ptr<Inhibition> inhibition_;
};

}  // namespace nelv::integration
