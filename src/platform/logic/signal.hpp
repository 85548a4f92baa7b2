#pragma once
// A list of listeners told of one kind of event, in the order they were
// added. Each listener is called in place, never through a copy of it, so a
// listener may keep state of its own ("only the first time").
//
// One rule while an emit is under way: it tells the listeners there were
// when it began. A listener added by a listener is first told by the next
// emit; listeners are never removed. A listener that destroys the signal
// (its owner, say, a window a listener closes) ends the emit: the listeners
// after it would be told of an object that is gone.

#include <functional>
#include <memory>
#include <vector>

namespace nelv::platform {

template <typename... Args>
class Signal {
 public:
  using Listener = std::function<void(Args...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal() { *alive_ = false; }

  void connect(Listener listener) {
    listeners_.push_back(std::make_shared<Listener>(std::move(listener)));
  }

  void emit(Args... args) const {
    // The pointers are copied, not the listeners: the same ones are called,
    // and the one under way outlives a signal it destroys.
    const auto listeners = listeners_;
    const auto alive = alive_;
    for (const auto& listener : listeners) {
      if (!*alive) return;
      (*listener)(args...);
    }
  }

 private:
  std::vector<std::shared_ptr<Listener>> listeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nelv::platform
