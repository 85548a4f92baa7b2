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

TEST(ProcessStatus, EngineFootprintIsPrivateDirtyOfAnonymousMappings) {
  // Mappings as /proc/<pid>/smaps lists them, each followed by its fields.
  constexpr std::string_view kSmaps[] = {
      "55d0c0a00000-55d0c0a21000 rw-p 00000000 00:00 0                          [heap]",
      "Size:                132 kB",
      "Private_Dirty:        100 kB",
      "7f2a40000000-7f2a40021000 rw-p 00000000 00:00 0 ",
      "Private_Clean:          1 kB",
      "Private_Dirty:         20 kB",
      // A file's mapping, dirty or not, is the file's.
      "7f2a44000000-7f2a44010000 rw-p 0002c000 08:01 1835017                    "
      "/usr/lib/libjavascriptcoregtk-4.1.so.0",
      "Private_Dirty:       4000 kB",
      "7ffd1f5e0000-7ffd1f601000 rw-p 00000000 00:00 0                          [stack]",
      "Private_Dirty:          3 kB",
      // Named anonymous memory and the kernel's pages are not the engine's count.
      "7f2a48000000-7f2a48001000 rw-p 00000000 00:00 0                          [anon:glibc]",
      "Private_Dirty:        500 kB",
      "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]",
      "Private_Dirty:          0 kB",
      "7f2a4c000000-7f2a4c100000 rw-p 00000000 00:00 0",
      "Anonymous:           1024 kB",
      "Private_Dirty:       1024 kB",
      "Private_Dirty:        bad kB",
      "VmFlags: rd wr mr mw me ac sd",
  };
  EngineFootprint footprint;
  for (const auto line : kSmaps) footprint.add_line(line);
  EXPECT_EQ(footprint.bytes(), (100u + 20 + 3 + 1024) * 1024);
  EXPECT_EQ(EngineFootprint{}.bytes(), 0u);
}

}  // namespace
}  // namespace nelv::platform
