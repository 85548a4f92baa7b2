#pragma once
// How a shortcut becomes X11 terms: keysyms for a physical-key code, and the
// modifier masks the grabs and key events carry. Pure functions of their input.

#include <array>
#include <string_view>
#include <vector>

#include "platform/logic/global_hotkey_shortcut.hpp"

namespace nelv::platform {

// The keysyms that stand for a key code, the preferred one first; empty when
// the code is unknown. A keysym is an X11 KeySym value.
std::vector<unsigned long> keysyms_for_code(std::string_view code);

// ShiftMask, ControlMask, Mod1Mask (Alt) and Mod4Mask (Super) as requested.
unsigned modifier_mask(const Modifiers& modifiers);

// A key event's modifier state reduced to the modifiers a shortcut can name,
// so Caps Lock, Num Lock and the rest do not matter.
unsigned shortcut_state(unsigned event_state);

// A grab only matches the exact modifier state, so each shortcut is grabbed
// with Num Lock (Mod2) and Caps Lock (Lock) on and off: mask alone, with
// Mod2, with Lock, with both.
std::array<unsigned, 4> grab_masks(unsigned mask);

}  // namespace nelv::platform
