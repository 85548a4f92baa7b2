/*
 * Grants a recovery while fewer than the limit were granted within the window; refused deaths are
 * not recorded.
 */
#include "integration/logic/crash_budget.hpp"

namespace nelv::integration {

bool CrashBudget::take(std::int64_t now_us) {
  while (!recent_.empty() && now_us - recent_.front() >= kRecoveryWindowUs) recent_.pop_front();
  if (static_cast<int>(recent_.size()) >= kRecoveriesPerWindow) return false;
  recent_.push_back(now_us);
  return true;
}

}  // namespace nelv::integration
