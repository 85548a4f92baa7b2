#include "integration/logic/web_process_budget.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nelv::integration {
namespace {

constexpr std::int64_t kSecond = 1'000'000;
constexpr std::uint64_t kMib = 1ull << 20;

TEST(WebProcessBudget, IsSeveralTimesTheFootprintAndAtLeastTheHeadroomMore) {
  const WebProcessLimits limits;  // twice the footprint, at least 256 MiB more
  EXPECT_EQ(web_process_budget(limits, 100 * kMib), 356 * kMib);
  EXPECT_EQ(web_process_budget(limits, 256 * kMib), 512 * kMib);
  EXPECT_EQ(web_process_budget(limits, 400 * kMib), 800 * kMib);
}

// One step of a session: a sound starts or stops, or the process's memory is
// read (MiB; none: no process) while the site plays, holds a paused track or
// has stopped.
struct Step {
  std::int64_t at_seconds;
  enum { sound, reading } what;
  std::optional<std::uint64_t> mib = std::nullopt;
  SiteActivity activity = SiteActivity::stopped;
  bool recycle = false;
};

void run(const std::vector<Step>& steps, const std::string& name) {
  // Footprint at 10 min, still for 5 min after a stop and 30 after a pause.
  WebProcessBudget budget{WebProcessLimits{}};
  budget.page_loaded(0);
  for (const auto& step : steps) {
    const std::int64_t now = step.at_seconds * kSecond;
    if (step.what == Step::reading) {
      const auto bytes = step.mib ? std::optional(*step.mib * kMib) : std::nullopt;
      EXPECT_EQ(budget.over_budget_unnoticed(bytes, step.activity, now), step.recycle)
          << name << ", at " << step.at_seconds << " s";
    } else {
      budget.played(now);
    }
  }
}

TEST(WebProcessBudget, StartsAfreshOnlyOverBudgetAndOnceTheSiteHasStoodStill) {
  constexpr auto kRead = Step::reading;
  constexpr auto kPlays = SiteActivity::playing;
  constexpr auto kPaused = SiteActivity::paused_track;
  constexpr auto kStopped = SiteActivity::stopped;
  run({{60, kRead, 900},
       {599, kRead, 900},  // no footprint yet
       {600, kRead, 100},  // the footprint: budget 356 MiB, still since the load
       {660, kRead, 356},
       {720, kRead, 357, kStopped, true}},
      "never played");

  run({{600, kRead, std::nullopt},  // no process: no footprint either
       {660, kRead, 100},
       {700, kRead, 500, kStopped, true}},
      "the footprint is the first reading of a process");

  run({{600, kRead, 100, kPlays},
       {1200, kRead, 500, kPlays},
       {1260, kRead, 500, kStopped},  // still for 60 s since the last reading that played
       {1499, kRead, 500, kStopped},
       {1500, kRead, 500, kStopped, true}},
      "never while it plays, a stop once it has stood still for the quiet pause");

  run({{600, kRead, 100, kPlays},
       {1000, kRead, 500, kPlays},
       {1300, kRead, 500, kPaused},  // a pause for a phone call
       {2799, kRead, 500, kPaused},
       {2800, kRead, 500, kPaused, true}},
      "a paused track only after the long pause");

  run({{600, kRead, 100, kPlays},
       {1000, kRead, 500, kPlays},
       {1200, kRead, 500, kStopped},  // still for 200 s
       {1250, Step::sound},           // a sound in between two readings
       {1500, kRead, 500, kStopped},
       {1550, kRead, 500, kStopped, true}},
      "a sound in between starts the stillness over");

  run({{600, kRead, 100},
       {660, kRead, 500, kStopped, true},
       {720, kRead, 400},  // a fresh process over budget from its start
       {780, kRead, 400},
       {840, kRead, 200},
       {900, kRead, 400, kStopped, true}},
      "once more only after a reading under budget");
}

TEST(WebProcessBudget, WaitsForTheSitesFirstLoad) {
  WebProcessBudget budget{WebProcessLimits{}};
  EXPECT_FALSE(budget.over_budget_unnoticed(900 * kMib, SiteActivity::stopped, 3600 * kSecond));
  budget.page_loaded(3600 * kSecond);
  budget.page_loaded(7200 * kSecond);  // a later load changes nothing
  EXPECT_FALSE(budget.over_budget_unnoticed(100 * kMib, SiteActivity::stopped, 4199 * kSecond));
  EXPECT_FALSE(budget.over_budget_unnoticed(100 * kMib, SiteActivity::stopped, 4200 * kSecond));
  EXPECT_EQ(budget.footprint(), 100 * kMib);
  EXPECT_TRUE(budget.over_budget_unnoticed(900 * kMib, SiteActivity::stopped, 4260 * kSecond));
}

}  // namespace
}  // namespace nelv::integration
