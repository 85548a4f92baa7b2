/*
 * Runs tasks on detached threads that take them from one queue and then wait for more.
 */
#include "platform/logic/worker_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace nelv::platform {
namespace {

class WorkerPool {
 public:
  void submit(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // A notified worker still counts as idle until it has the lock again, so idle workers are
    // weighed against queued tasks: with one idle and two tasks submitted quickly, 1 < 2 starts a
    // thread for the second.
    if (idle_ < tasks_.size()) {
      std::thread([this] { work(); }).detach();
    } else {
      wake_.notify_one();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return !tasks_.empty(); });
      --idle_;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      // Unlocked while the task runs, so that other threads, and the task itself, can submit.
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
};

// Never destroyed: detached workers may still be waiting on it while the
// process ends.
WorkerPool& pool() {
  static auto* instance = new WorkerPool;
  return *instance;
}

}  // namespace

void spawn_detached(std::function<void()> task) { pool().submit(std::move(task)); }

}  // namespace nelv::platform
