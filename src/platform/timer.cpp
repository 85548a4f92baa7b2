#include "platform/timer.hpp"

#include <utility>

namespace nelv::platform {

void Timer::start_seconds(int seconds, std::function<void()> task) {
  cancel();
  task_ = std::move(task);
  source_ = g_timeout_add_seconds(static_cast<guint>(seconds), on_fire, this);
}

void Timer::cancel() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
  task_ = nullptr;
}

gboolean Timer::on_fire(gpointer self) {
  auto* timer = static_cast<Timer*>(self);
  timer->source_ = 0;
  // The task may restart this timer, so it runs from a copy of its own.
  auto task = std::exchange(timer->task_, nullptr);
  if (task) task();
  return G_SOURCE_REMOVE;
}

}  // namespace nelv::platform
