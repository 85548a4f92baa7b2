#pragma once
// Which of the desktop's services holds the shell's one suspend inhibitor,
// and when to ask for it or give it back, as plain values: the D-Bus side
// only carries the calls out and reports what the services answer.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "integration/logic/media_declaration.hpp"

namespace nelv::integration {

// In the order they are asked: the desktop portal where the session has it,
// else GNOME's session manager, else the older power-management interface.
enum class InhibitService : std::uint8_t { portal, gnome_session, power_management };
inline constexpr std::size_t kInhibitServiceCount = 3;

// Music plays with the screen off, so only suspend is held back.
bool wants_suspend_inhibited(PlaybackState playback);

// Whether an error answer, by its D-Bus error name (empty for an error of our
// own side, such as a timeout), says that the service will never grant the
// call as made: no such service, object, interface or method, or arguments
// it does not take. Anything else (a timeout, a busy or failing service) may
// pass.
bool is_definite_refusal(std::string_view dbus_error_name);

// How long a service that failed is left alone before it is asked again:
// doubling from the first to the longest, so a service that keeps failing
// costs a call every few minutes at most.
inline constexpr std::chrono::seconds kFirstRetryDelay{2};
inline constexpr std::chrono::seconds kLongestRetryDelay{300};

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
  // Tell retry_due(service) after this long.
  struct Retry {
    InhibitService service;
    std::chrono::seconds after;

    bool operator==(const Retry&) const = default;
  };
  std::optional<Retry> retry;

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
  // The answer to `request`: an inhibitor, a refusal (a service that does
  // not offer the interface after all, or one that takes back what it
  // granted, as a portal whose backend failed) or another error. A late
  // inhibitor is given back at once. A refusal passes on to the next service
  // until the refusing one comes onto the bus anew; after another error the
  // next service is asked as well, and the failed one again once its
  // back-off has passed (see retry_due()).
  InhibitStep granted(const InhibitRequest& request);
  InhibitStep refused(const InhibitRequest& request);
  InhibitStep failed(const InhibitRequest& request);
  // The back-off of a service that failed has passed: it is asked again
  // while playback wants an inhibitor and none is held, else at the next
  // Playing.
  InhibitStep retry_due(InhibitService service);

 private:
  InhibitStep ask_if_wanted();
  // Ends what `request` held or asked for; false for a late answer.
  bool forget(const InhibitRequest& request);
  static std::size_t index(InhibitService service) { return static_cast<std::size_t>(service); }

  bool wanted_ = false;
  std::array<bool, kInhibitServiceCount> present_{};
  std::array<bool, kInhibitServiceCount> refused_{};
  // Failures in a row, and whether the back-off after the last one is under way.
  std::array<int, kInhibitServiceCount> failures_{};
  std::array<bool, kInhibitServiceCount> backing_off_{};
  std::optional<InhibitRequest> pending_;
  std::optional<InhibitRequest> held_;
  std::uint64_t next_id_ = 1;
};

}  // namespace nelv::integration
