#pragma once
// The later start's side of the single-instance handoff, kept apart from the
// service the first instance runs: it needs the session bus alone, so a
// start that only hands a command over can do it before anything else is
// set up.

#include <string>

namespace nelv::platform {

inline constexpr const char* kSingleInstanceInterface = "org.SingleInstance.DBus";
inline constexpr const char* kSingleInstanceMethod = "ExecuteCallback";

enum class HandoffResult {
  handed_off,   // the running instance took this start's arguments
  no_instance,  // nobody owns the name (or there is no session bus, or the
                // instance quit while it was asked): this start runs
  failed,       // the instance is there but did not take them (said on
                // standard error): the start ends with a failure status
};

// The exit status of a start whose handoff `failed`.
inline constexpr int kHandoffFailedStatus = 1;

// Calls the running instance's handoff method under `bus_name` with this
// process's arguments (program path first) and working directory. Waits a
// few seconds at most for the answer.
HandoffResult hand_off_to_running_instance(const std::string& bus_name,
                                           const std::string& object_path);

}  // namespace nelv::platform
