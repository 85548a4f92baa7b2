#pragma once
// Work that must run on the GUI thread: every GTK and WebKit object lives there.

#include <functional>

namespace nelv::platform {

// Remembers the calling thread as the GUI thread. Called once by the application.
void mark_gui_thread();
bool on_gui_thread();

// Runs `task` at once on the GUI thread, or queues it there from any other
// thread. A queued task that never runs is still destroyed.
void post(std::function<void()> task);

}  // namespace nelv::platform
