#pragma once
// Work that must run on the GUI thread: every GTK and WebKit object lives there.

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace nelv::platform {

// Remembers the calling thread as the GUI thread. Called once by the application.
void mark_gui_thread();
bool on_gui_thread();

// Runs `task` at once on the GUI thread, or queues it there from any other
// thread. A queued task that never runs is still destroyed.
void post(std::function<void()> task);

// Runs `query` on the GUI thread and waits for its answer. Fails when the GUI
// event loop went away before answering. Never call it while holding a lock
// the GUI thread may need.
template <typename T>
std::expected<T, std::string> invoke(std::function<T()> query) {
  if (on_gui_thread()) return query();
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  post([promise, query = std::move(query)] { promise->set_value(query()); });
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::unexpected("the GUI event loop is gone");
  }
}

}  // namespace nelv::platform
