/*
 * Keeps a flat list of grabs and scans it for each key event. A press sets the flag of the records
 * it matches and a release clears it, so a reported press is followed by at most one release.
 */
#include "platform/x11_hotkey_records.hpp"

#include <algorithm>

#include "platform/x11_keys.hpp"

namespace nelv::platform {

void X11HotkeyRecords::add(unsigned keycode, unsigned mask, const Shortcut& shortcut) {
  records_.push_back({{keycode, mask}, shortcut});
}

bool X11HotkeyRecords::contains(const Shortcut& shortcut) const {
  return std::ranges::any_of(records_,
                             [&](const Record& record) { return record.shortcut == shortcut; });
}

std::vector<X11HotkeyRecords::Grab> X11HotkeyRecords::grabs() const {
  std::vector<Grab> grabs;
  grabs.reserve(records_.size());
  for (const auto& record : records_) grabs.push_back(record.grab);
  return grabs;
}

std::vector<ShortcutEvent> X11HotkeyRecords::press(unsigned keycode, unsigned event_state) {
  // Lock bits go first: Control pressed with Num Lock on then equals a recorded mask of Control
  // alone.
  const unsigned state = shortcut_state(event_state);
  std::vector<ShortcutEvent> events;
  for (auto& record : records_) {
    if (record.grab.keycode != keycode || record.grab.mask != state || record.pressed) continue;
    record.pressed = true;
    events.push_back({record.shortcut, KeyState::pressed});
  }
  return events;
}

std::vector<ShortcutEvent> X11HotkeyRecords::release(unsigned keycode) {
  std::vector<ShortcutEvent> events;
  for (auto& record : records_) {
    // The mask is not compared here, because letting go of Control before the key would otherwise
    // leave the record pressed and block its next press.
    if (record.grab.keycode != keycode || !record.pressed) continue;
    record.pressed = false;
    events.push_back({record.shortcut, KeyState::released});
  }
  return events;
}

}  // namespace nelv::platform
