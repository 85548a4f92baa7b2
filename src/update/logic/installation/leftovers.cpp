#include "update/logic/installation/leftovers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "update/logic/installation/backup_names.hpp"

namespace nelv::update {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

Clock::time_point modified_at(const struct stat& info) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// A leftover is the user's and was last changed before this process began:
// a replacement running now, even in another process, is never disturbed.
bool is_stale_leftover(const fs::path& path, mode_t type, Clock::time_point started) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type &&
         info.st_uid == ::geteuid() && modified_at(info) < started;
}

bool path_taken(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The program in a backup directory: put back where it was replaced if that
// path is empty, else a copy nobody needs. A backup that does not say where
// it came from (made by an earlier version) is removed only while the
// program is still linked elsewhere; otherwise it may be another AppImage's
// only copy.
void clear_backup_dir(const fs::path& dir) {
  const fs::path program = dir / kBackupProgramName;
  const fs::path origin_link = dir / kBackupOriginName;
  std::error_code error;
  const fs::path origin = fs::read_symlink(origin_link, error);
  struct stat info {};
  if (::lstat(program.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return;
    if (!origin.empty() && !path_taken(origin)) {
      if (std::rename(program.c_str(), origin.c_str()) != 0) return;
    } else if (!origin.empty() || info.st_nlink > 1) {
      ::unlink(program.c_str());
    } else {
      return;
    }
  }
  if (!origin.empty()) ::unlink(origin_link.c_str());
  ::rmdir(dir.c_str());
}

template <typename Visit>
void for_each_name(const fs::path& dir, Visit visit) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    visit(it->path());
  }
}

}  // namespace

void clear_update_leftovers(const fs::path& appimage, std::span<const fs::path> candidate_dirs,
                            Clock::time_point started) {
  for (const auto& candidate : candidate_dirs) {
    for_each_name(candidate, [&](const fs::path& path) {
      if (is_backup_dir_name(path.filename().native()) &&
          is_stale_leftover(path, S_IFDIR, started)) {
        clear_backup_dir(path);
      }
    });
  }
  // Without a program at its path, a new one written beside it may be all
  // there is of it.
  if (!path_taken(appimage)) return;
  for_each_name(appimage.parent_path(), [&](const fs::path& path) {
    if (is_sibling_name(path.filename().native(), appimage.filename().native()) &&
        is_stale_leftover(path, S_IFREG, started)) {
      ::unlink(path.c_str());
    }
  });
}

Clock::time_point process_start_time() {
  // The 22nd field of /proc/self/stat, after the name in parentheses (which
  // may hold anything), is the start in clock ticks since boot.
  std::ifstream stat_file("/proc/self/stat");
  const std::string line{std::istreambuf_iterator<char>(stat_file), {}};
  const std::size_t name_end = line.rfind(')');
  unsigned long long ticks = 0;
  struct timespec boot {};
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  if (name_end == std::string::npos || ticks_per_second <= 0 ||
      std::sscanf(
          line.c_str() + name_end + 1,
          " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
          &ticks) != 1 ||
      ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
    // Not knowing, the clean-up takes only what was there before this call.
    return Clock::now();
  }
  // Rounded up to the next tick: a leftover of a replacement killed just
  // before this start must count as older, and none can be made by another
  // process within that tick (a second instance ends before it looks).
  // A call within the process's first tick would put the bound after now.
  const auto since_start = std::chrono::seconds(boot.tv_sec) +
                           std::chrono::nanoseconds(boot.tv_nsec) -
                           std::chrono::milliseconds((ticks + 1) * 1000 / ticks_per_second);
  const auto now = Clock::now();
  return std::min(now, now - std::chrono::duration_cast<Clock::duration>(since_start));
}

}  // namespace nelv::update
