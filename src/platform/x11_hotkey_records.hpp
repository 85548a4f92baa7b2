#pragma once
// The grabbed shortcuts by keycode, each with a pressed flag, turning raw key
// events into shortcut presses and releases. A held key repeats presses (the
// listener asks for detectable auto-repeat), and the flag makes it act once
// until it is released.

#include <vector>

#include "platform/logic/global_hotkey_shortcut.hpp"

namespace nelv::platform {

class X11HotkeyRecords {
 public:
  struct Grab {
    unsigned keycode = 0;
    unsigned mask = 0;
  };

  void add(unsigned keycode, unsigned mask, const Shortcut& shortcut);
  bool contains(const Shortcut& shortcut) const;
  // Every keycode and mask recorded, for releasing the grabs.
  std::vector<Grab> grabs() const;

  // A press reports the shortcuts of that keycode whose mask is exactly the
  // event's shortcut modifiers and that are not pressed already.
  std::vector<ShortcutEvent> press(unsigned keycode, unsigned event_state);
  // A release reports every pressed shortcut of that keycode, whatever
  // modifiers are held by then.
  std::vector<ShortcutEvent> release(unsigned keycode);

 private:
  struct Record {
    Grab grab{};
    Shortcut shortcut;
    bool pressed = false;
  };
  std::vector<Record> records_;
};

}  // namespace nelv::platform
