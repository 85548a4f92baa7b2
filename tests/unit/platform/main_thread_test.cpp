#include "platform/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nelv::platform {
namespace {

// While no thread runs the loop, GLib would let a worker take the context and
// run the task itself; a posted task must wait for the GUI thread instead.
TEST(MainThread, ATaskPostedFromAWorkerRunsOnlyOnTheGuiThread) {
  mark_gui_thread();
  std::atomic<bool> ran = false;
  std::thread::id ran_on;
  std::thread worker([&] {
    post([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  EXPECT_FALSE(ran);
  while (!ran) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace nelv::platform
