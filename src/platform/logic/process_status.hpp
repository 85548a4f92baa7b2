#pragma once
// What the kernel tells of a process in /proc, read from the text of its
// files: the parent's id from `stat`, the anonymous memory from `status`,
// the engine's own measure of its footprint from `smaps`.

#include <cstdint>
#include <optional>
#include <string_view>

namespace nelv::platform {

// The parent's process id from the text of /proc/<pid>/stat. The command
// name in parentheses may hold spaces and parentheses of its own, so the
// fields are counted from its last closing parenthesis.
std::optional<int> parent_pid_from_stat(std::string_view stat);

// The memory only this process can give back, in bytes: its anonymous
// resident memory (RssAnon) and what of it is swapped out (VmSwap), from the
// text of /proc/<pid>/status. Cheap for the kernel to answer, unlike the
// proportional sizes, which walk the process's page tables.
std::optional<std::uint64_t> anonymous_bytes_from_status(std::string_view status);

// The footprint as the web engine measures its own processes (and compares
// with the limit of its memory-pressure settings): the private dirty memory
// of the anonymous mappings (no file behind them, the heap or a stack),
// summed from /proc/<pid>/smaps given line by line, which for a web process
// is a megabyte or more of text.
class EngineFootprint {
 public:
  void add_line(std::string_view line);
  std::uint64_t bytes() const { return bytes_; }

 private:
  bool anonymous_ = false;
  std::uint64_t bytes_ = 0;
};

}  // namespace nelv::platform
