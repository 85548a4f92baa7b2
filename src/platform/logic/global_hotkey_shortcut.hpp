#pragma once
// A key combination that acts system-wide: modifiers plus one key, the key
// named by its physical-key code as web pages know it ("KeyV",
// "MediaTrackNext"), so that shortcuts read the same on every keyboard layout.

#include <cstdint>
#include <string>

namespace nelv::platform {

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;
  bool operator==(const Modifiers&) const = default;
};

class Shortcut {
 public:
  Shortcut(Modifiers modifiers, std::string code);

  // Derived from the modifiers and the key, so equal shortcuts share it.
  std::uint32_t id() const { return id_; }
  const Modifiers& modifiers() const { return modifiers_; }
  const std::string& code() const { return code_; }
  // "Control+Alt+KeyV": how error texts name the shortcut.
  std::string description() const;

  bool operator==(const Shortcut&) const = default;

 private:
  Modifiers modifiers_;
  std::string code_;
  std::uint32_t id_;
};

// A shortcut as a desktop's own shortcut settings list it: an id that stays the
// same from one start to the next, under which the desktop keeps the user's
// choice of keys, and a text that tells the user what the shortcut does.
struct NamedShortcut {
  Shortcut shortcut;
  std::string id;
  std::string description;
};

enum class KeyState { pressed, released };

struct ShortcutEvent {
  Shortcut shortcut;
  KeyState state = KeyState::pressed;
};

}  // namespace nelv::platform
