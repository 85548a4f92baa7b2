#pragma once
// What the launcher looks up in the shell's module: the one symbol the module
// exports, so that loading it binds nothing else by name.

extern "C" {

// Runs the shell with the process's arguments and ends the process with its
// exit status; returns only if the shell could not be set up.
[[gnu::visibility("default")]] int nelv_run_shell(int argc, char** argv);

// Its name, for dlsym.
inline constexpr const char* kRunShellSymbol = "nelv_run_shell";
}

// The exit status of a start that could not bring the shell up.
inline constexpr int kShellFailedStatus = 101;
