#pragma once
// How often a page is loaded again after the engine's process behind it died.
// A page that kills its engine again and again would otherwise keep a core
// busy forever; after a few deaths close together it is left as it is, and
// the user's own reload still works.

#include <cstdint>
#include <deque>

namespace nelv::integration {

inline constexpr int kRecoveriesPerWindow = 3;
inline constexpr std::int64_t kRecoveryWindowUs = 60'000'000;

class CrashBudget {
 public:
  // A death at `now_us` (monotonic): true when the page is to be loaded
  // again, false once kRecoveriesPerWindow deaths fell within the last
  // kRecoveryWindowUs before this one.
  bool take(std::int64_t now_us);

 private:
  std::deque<std::int64_t> recent_;
};

}  // namespace nelv::integration
