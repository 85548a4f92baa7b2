#include "platform/logic/process_status.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace nelv::platform {
namespace {

TEST(ProcessStatus, ParentPidIsCountedFromTheLastParenthesis) {
  const struct {
    std::string_view stat;
    std::optional<int> parent;
  } cases[] = {
      {"4242 (WebKitWebProces) S 4100 4100 4100 0 -1 4194560 9054", 4100},
      // A command name may hold spaces and parentheses of its own.
      {"77 (a) b (c) R 12 77 77 0", 12},
      {"1 (init) S 0 1 1 0", 0},
      {"77 (no end S 12 77", std::nullopt},
      {"77 (short) S", std::nullopt},
      {"77 (bad) S 12x 77", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parent_pid_from_stat(c.stat), c.parent) << c.stat;
}

TEST(ProcessStatus, AnonymousMemoryIsResidentPlusSwapped) {
  const struct {
    std::string_view status;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"Name:\tWebKitWebProces\nVmRSS:\t  204800 kB\nRssAnon:\t  102400 kB\nRssFile:\t 9 kB\n"
       "VmSwap:\t    2048 kB\n",
       (102400ull + 2048) * 1024},
      // Swap is not reported where the kernel has none configured.
      {"RssAnon:\t 10 kB\n", 10240},
      {"RssAnon:\t 10 kB", 10240},
      // A kernel thread has no memory lines at all.
      {"Name:\tkthreadd\nState:\tS (sleeping)\n", std::nullopt},
      {"RssAnon:\t ten kB\n", std::nullopt},
      {"RssAnon:\t 10 MB\n", std::nullopt},
      {"RssAnon:\t 99999999999999999999 kB\n", std::nullopt},
      {"RssAnon:\t 18014398509481984 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(anonymous_bytes_from_status(c.status), c.bytes) << c.status;
}

}  // namespace
}  // namespace nelv::platform
