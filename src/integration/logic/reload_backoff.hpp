#pragma once
// When to load the site again after its load failed for a network reason: at
// once when the system reports the network back, on a growing delay while
// the failure is on screen, and once a minute while it is not (the tray's
// and the media keys' playback need the page). Pure decisions; the caller
// owns the timer, the network monitor and the web view, and carries out the
// steps returned.

#include <optional>

namespace nelv::integration {

enum class LoadResult { loaded, network_failure, other_failure };

// What to do after an event. `timer_seconds` (re)arms the one timer;
// `cancel_timer` stops it; neither leaves it as it is.
struct ReloadSteps {
  bool reload = false;
  // The reload is the user's; every other one is the shell's own and quiet.
  bool by_user = false;
  bool check_reachable = false;
  bool cancel_timer = false;
  std::optional<int> timer_seconds;

  friend bool operator==(const ReloadSteps&, const ReloadSteps&) = default;
};

// The delay before the `attempt`-th retry, counted from 0: `first`, doubling
// up to `longest` (2, 4, 8 … 60 s unless told otherwise).
int backoff_seconds(int attempt, int first = 2, int longest = 60);

class ReloadBackoff {
 public:
  // `hidden_retry_seconds`: the delay between the retries nobody looks at
  // (the built-in value; a minute, the backoff's slowest, as shipped).
  ReloadBackoff(bool visible, bool network_available, int hidden_retry_seconds)
      : visible_(visible),
        network_available_(network_available),
        hidden_retry_seconds_(hidden_retry_seconds) {}

  ReloadSteps load_finished(LoadResult result);
  ReloadSteps visibility_changed(bool visible);
  ReloadSteps network_changed(bool available);
  // The answer to a reachability check of the site.
  ReloadSteps reachability_known(bool reachable);
  ReloadSteps timer_fired();
  // The user asked for a reload: it always happens.
  ReloadSteps reload_requested();

  bool failing() const { return failing_; }

 private:
  ReloadSteps reload_now();
  ReloadSteps arm(int seconds);
  ReloadSteps arm_next();
  ReloadSteps arm_hidden();

  bool visible_;
  bool network_available_;
  int hidden_retry_seconds_;
  bool failing_ = false;
  bool in_flight_ = false;
  bool timer_armed_ = false;
  int attempt_ = 0;
};

}  // namespace nelv::integration
