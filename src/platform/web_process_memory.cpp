#include "platform/web_process_memory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/logic/c_handle.hpp"
#include "platform/logic/file_descriptor.hpp"
#include "platform/logic/process_status.hpp"

namespace nelv::platform {
namespace {

// The engine names its web processes' executable so; the kernel keeps the
// first 15 bytes of it as the command name.
constexpr std::string_view kWebProcessCommand = "WebKitWebProces";

// The files read here are a few hundred bytes (stat) to a couple of
// kilobytes (status); more than this is not a file of the kind expected.
using ProcText = std::array<char, 8192>;

std::optional<std::string_view> read_proc_file(const std::string& path, ProcText& buffer) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::size_t size = 0;
  while (size < buffer.size()) {
    const ssize_t got = read(fd.get(), buffer.data() + size, buffer.size() - size);
    if (got < 0) return std::nullopt;
    if (got == 0) return std::string_view(buffer.data(), size);
    size += static_cast<std::size_t>(got);
  }
  return std::nullopt;
}

std::optional<int> pid_of(std::string_view name) {
  int pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
  return pid;
}

// The descendants of `ancestor` among the processes listed now. The engine
// starts its web processes itself, but a sandbox would put a launcher
// between, so the whole tree is followed.
std::vector<int> descendants_of(int ancestor) {
  std::multimap<int, int> children;  // parent -> child
  const UniqueHandle<DIR, closedir> proc(opendir("/proc"));
  if (!proc) return {};
  ProcText buffer;
  while (const dirent* entry = readdir(proc.get())) {
    const auto pid = pid_of(entry->d_name);
    if (!pid) continue;
    const auto stat = read_proc_file("/proc/" + std::string(entry->d_name) + "/stat", buffer);
    if (!stat) continue;  // gone meanwhile
    if (const auto parent = parent_pid_from_stat(*stat)) children.emplace(*parent, *pid);
  }
  std::vector<int> found;
  std::vector<int> pending{ancestor};
  while (!pending.empty()) {
    const int parent = pending.back();
    pending.pop_back();
    for (auto [child, end] = children.equal_range(parent); child != end; ++child) {
      found.push_back(child->second);
      pending.push_back(child->second);
    }
  }
  return found;
}

// The /proc directories of the web processes among this process's descendants.
std::vector<std::string> web_process_directories() {
  std::vector<std::string> directories;
  ProcText buffer;
  for (const int pid : descendants_of(getpid())) {
    std::string directory = "/proc/" + std::to_string(pid);
    const auto command = read_proc_file(directory + "/comm", buffer);
    if (command && command->starts_with(kWebProcessCommand))
      directories.push_back(std::move(directory));
  }
  return directories;
}

}  // namespace

std::optional<std::uint64_t> web_process_memory() {
  std::optional<std::uint64_t> total;
  ProcText buffer;
  for (const auto& directory : web_process_directories()) {
    const auto status = read_proc_file(directory + "/status", buffer);
    if (!status) continue;
    if (const auto bytes = anonymous_bytes_from_status(*status)) total = total.value_or(0) + *bytes;
  }
  return total;
}

std::optional<std::uint64_t> web_process_footprint() {
  std::optional<std::uint64_t> total;
  for (const auto& directory : web_process_directories()) {
    std::ifstream smaps(directory + "/smaps");
    if (!smaps) continue;  // gone meanwhile
    EngineFootprint footprint;
    for (std::string line; std::getline(smaps, line);) footprint.add_line(line);
    total = total.value_or(0) + footprint.bytes();
  }
  return total;
}

}  // namespace nelv::platform
