#pragma once
// Which of the desktop's services holds the shell's one suspend inhibitor,
// and when to ask for it or give it back, as plain values: the D-Bus side
// only carries the calls out and reports what the services answer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "integration/logic/media_declaration.hpp"

namespace nelv::integration {

// In the order they are asked: the desktop portal where the session has it,
// else GNOME's session manager, else the older power-management interface.
enum class InhibitService : std::uint8_t { portal, gnome_session, power_management };
inline constexpr std::size_t kInhibitServiceCount = 3;

// Music plays with the screen off, so only suspend is held back.
bool wants_suspend_inhibited(PlaybackState playback);

struct InhibitRequest {
  InhibitService service;
  // Tags the request, so that an answer arriving after the plan moved on is
  // known as late.
  std::uint64_t id = 0;

  bool operator==(const InhibitRequest&) const = default;
};

// What the D-Bus side is to do after an event.
struct InhibitStep {
  // Ask this service for an inhibitor.
  std::optional<InhibitRequest> request;
  // Give back the inhibitor that this request was granted.
  std::optional<InhibitRequest> release;

  bool operator==(const InhibitStep&) const = default;
};

class InhibitPlan {
 public:
  // Playback started (true) or ended (false).
  InhibitStep set_wanted(bool wanted);
  // A service came onto the bus or left it. An inhibitor it held or was
  // asked for goes with it: the services drop what a client held when
  // either of them leaves.
  InhibitStep set_present(InhibitService service, bool present);
  // The answer to `request`: an inhibitor, or a refusal (an error, a
  // service that does not offer the interface after all, or one that takes
  // back what it granted, as a portal whose backend failed). A late
  // inhibitor is given back at once; a refusal passes on to the next
  // service until the refusing one comes onto the bus anew.
  InhibitStep granted(const InhibitRequest& request);
  InhibitStep refused(const InhibitRequest& request);

 private:
  InhibitStep ask_if_wanted();
  static std::size_t index(InhibitService service) { return static_cast<std::size_t>(service); }

  bool wanted_ = false;
  std::array<bool, kInhibitServiceCount> present_{};
  std::array<bool, kInhibitServiceCount> refused_{};
  std::optional<InhibitRequest> pending_;
  std::optional<InhibitRequest> held_;
  std::uint64_t next_id_ = 1;
};

}  // namespace nelv::integration
