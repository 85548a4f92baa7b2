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
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task,
                             new std::function<void()>(std::move(task)), free_task);
}

}  // namespace nelv::platform
