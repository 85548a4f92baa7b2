#pragma once
// Background work off the GUI thread. Workers sleep on a condition variable
// while there is nothing to do, so an idle pool costs no wake-ups; a task that
// blocks (waiting for a dialog's answer, a download) never holds up another,
// because the pool grows a worker when none is free.

#include <functional>

namespace nelv::platform {

// Starts `task` on a worker thread and returns at once. The task is detached:
// nobody waits for it or can cancel it.
void spawn_detached(std::function<void()> task);

}  // namespace nelv::platform
