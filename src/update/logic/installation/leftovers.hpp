#pragma once
// What an AppImage replacement that was killed midway leaves behind, cleared
// at the next start.

#include <chrono>
#include <filesystem>
#include <span>

namespace nelv::update {

// Clears the leftovers of replacements that ended before `started` (the
// running process's start) and belong to this user, by the names the
// replacement gives them:
// - backup directories in the candidate directories: a program in one goes
//   back to the path it was replaced at if nothing is there any more (the
//   kill fell between moving it away and putting the new one in), and is
//   removed otherwise; then the directory goes, if nothing else is in it;
// - the hidden files beside `appimage` that a new program was being written
//   to, once `appimage` holds a program again.
// Nothing else is touched; what cannot be cleared stays, silently.
void clear_update_leftovers(const std::filesystem::path& appimage,
                            std::span<const std::filesystem::path> candidate_dirs,
                            std::chrono::system_clock::time_point started);

// When this process started, by the system clock file times are written in.
std::chrono::system_clock::time_point process_start_time();

}  // namespace nelv::update
