#pragma once
// The shell prints nothing but what its user needs to know: its fatal
// start-up messages, and a feature it has given up on. Libraries and the web
// engine's helper processes write diagnostics of their own to the standard
// streams; those are discarded, while the shell's lines go to the original
// stderr.

#include <spawn.h>

#include <string_view>

namespace nelv::platform {

// Points stdout and stderr (inherited by helper processes) at /dev/null and
// drops GLib's log records. Call first thing in main.
void discard_library_output();

// Writes one line to the stderr the process was started with.
void report_to_user(std::string_view message);

// Has a program started with `actions` (the program starting itself again)
// write to the stdout and stderr this process was started with.
void give_standard_streams(posix_spawn_file_actions_t& actions);

}  // namespace nelv::platform
