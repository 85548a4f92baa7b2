#pragma once
// A list of listeners told of one kind of event, in the order they were
// added. Each listener is called in place, never through a copy of it, so a
// listener may keep state of its own ("only the first time").
//
// One rule while an emit is under way: it tells the listeners there were
// when it began. A listener added by a listener is first told by the next
// emit; listeners are never removed, and they stay alive until the emit
// that is telling them is over even when the signal goes meanwhile (its
// owner destroyed by a listener).

#include <functional>
#include <memory>
#include <vector>

namespace nelv::platform {

template <typename... Args>
class Signal {
 public:
  using Listener = std::function<void(Args...)>;

  void connect(Listener listener) {
    listeners_.push_back(std::make_shared<Listener>(std::move(listener)));
  }

  void emit(Args... args) const {
    // The pointers are copied, not the listeners: the same ones are called.
    const auto listeners = listeners_;
    for (const auto& listener : listeners) (*listener)(args...);
  }

 private:
  std::vector<std::shared_ptr<Listener>> listeners_;
};

}  // namespace nelv::platform
