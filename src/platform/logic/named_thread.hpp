#pragma once
// Runs one piece of work on a thread of its own with a given stack size.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace nelv::platform {

// Starts a thread named `name` with `stack_size` bytes of stack, runs `work`
// there and waits for it. Fails with the system's error text when the thread
// cannot be started.
std::expected<void, std::string> run_on_named_thread(const char* name, std::size_t stack_size,
                                                     std::function<void()> work);

}  // namespace nelv::platform
