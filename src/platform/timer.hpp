#pragma once
// A one-shot timer on the GUI thread's event loop. Its task never runs after
// the timer is cancelled, restarted or destroyed.

#include <glib.h>

#include <functional>

namespace nelv::platform {

class Timer {
 public:
  Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  // Whole seconds, so that the system may wake for it together with others.
  void start_seconds(int seconds, std::function<void()> task);
  void cancel();
  bool active() const { return source_ != 0; }

 private:
  static gboolean on_fire(gpointer self);

  guint source_ = 0;
  std::function<void()> task_;
};

}  // namespace nelv::platform
