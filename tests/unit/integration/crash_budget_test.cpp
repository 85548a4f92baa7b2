#include "integration/logic/crash_budget.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace nelv::integration {
namespace {

constexpr std::int64_t kSecond = 1'000'000;

struct Death {
  std::int64_t at_seconds;
  bool reloaded;
};

TEST(CrashBudget, ReloadsThreeDeathsAMinuteAndAgainOnceTheyAgeOut) {
  // Refused deaths do not count: the budget counts the reloads it allowed.
  const std::vector<Death> deaths{
      {0, true},   {10, true}, {20, true},  {30, false},  // the fourth within a minute
      {59, false}, {60, true},                            // the first reload has aged out
      {65, false}, {70, true}, {75, false}, {200, true},
  };

  CrashBudget budget;
  for (const auto& death : deaths)
    EXPECT_EQ(budget.take(death.at_seconds * kSecond), death.reloaded) << death.at_seconds;
}

}  // namespace
}  // namespace nelv::integration
