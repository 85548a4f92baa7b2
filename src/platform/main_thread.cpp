#include "platform/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace nelv::platform {
namespace {

std::atomic<std::thread::id> gui_thread_id;

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_gui_thread() { gui_thread_id = std::this_thread::get_id(); }

bool on_gui_thread() { return gui_thread_id.load() == std::this_thread::get_id(); }

void post(std::function<void()> task) {
  if (on_gui_thread()) {
    task();
    return;
  }
  // Always queued, never invoked: g_main_context_invoke runs the task on the
  // calling thread whenever no thread owns the loop (before it runs, while it
  // shuts down), and GTK code must never run on a worker.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                  free_task);
}

}  // namespace nelv::platform
