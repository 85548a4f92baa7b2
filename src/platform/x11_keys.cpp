/*
 * Translates key codes such as "KeyA" or "F5" into keysyms, trying letters, digits and function
 * keys by pattern before a table of named keys. Modifier flags become X11 mask bits; the same four
 * bits are kept from an event's state, while the lock-key variants are added only for grabs.
 * Nothing here talks to the X server, and the only lasting state is the constant table.
 */
#include "platform/x11_keys.hpp"

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <charconv>
#include <map>
#include <optional>
#include <string>

namespace nelv::platform {
namespace {

// Keys that have a name rather than a letter, digit or function number.
const std::map<std::string_view, std::vector<unsigned long>>& named_keys() {
  // Built once, on first use. The map's keys are views of string literals, which live as long as
  // the program; a view of a temporary string would dangle.
  static const std::map<std::string_view, std::vector<unsigned long>> keys{
      // The play/pause key produces XF86AudioPlay on most keymaps, while some
      // keyboard models map theirs to XF86AudioPause alone; either way the
      // user means "toggle playback".
      {"MediaPlayPause", {XF86XK_AudioPlay, XF86XK_AudioPause}},
      {"MediaPlay", {XF86XK_AudioPlay}},
      {"MediaPause", {XF86XK_AudioPause}},
      {"MediaStop", {XF86XK_AudioStop}},
      {"MediaTrackNext", {XF86XK_AudioNext}},
      {"MediaTrackPrevious", {XF86XK_AudioPrev}},
      {"AudioVolumeUp", {XF86XK_AudioRaiseVolume}},
      {"AudioVolumeDown", {XF86XK_AudioLowerVolume}},
      {"AudioVolumeMute", {XF86XK_AudioMute}},
      {"Space", {XK_space}},
      {"Enter", {XK_Return}},
      {"Tab", {XK_Tab}},
      {"Escape", {XK_Escape}},
      {"Backspace", {XK_BackSpace}},
      {"Delete", {XK_Delete}},
      {"Insert", {XK_Insert}},
      {"Home", {XK_Home}},
      {"End", {XK_End}},
      {"PageUp", {XK_Page_Up}},
      {"PageDown", {XK_Page_Down}},
      {"ArrowUp", {XK_Up}},
      {"ArrowDown", {XK_Down}},
      {"ArrowLeft", {XK_Left}},
      {"ArrowRight", {XK_Right}},
      {"PrintScreen", {XK_Print}},
      {"ScrollLock", {XK_Scroll_Lock}},
      {"Pause", {XK_Pause}},
      {"Minus", {XK_minus}},
      {"Equal", {XK_equal}},
      {"BracketLeft", {XK_bracketleft}},
      {"BracketRight", {XK_bracketright}},
      {"Backslash", {XK_backslash}},
      {"Semicolon", {XK_semicolon}},
      {"Quote", {XK_apostrophe}},
      {"Backquote", {XK_grave}},
      {"Comma", {XK_comma}},
      {"Period", {XK_period}},
      {"Slash", {XK_slash}},
  };
  return keys;
}

// The number after `prefix` when `code` is exactly prefix + digits.
std::optional<unsigned> numbered(std::string_view code, std::string_view prefix) {
  // The prefix alone holds no number, and leaving here also keeps digits.front() below from
  // reading an empty view.
  if (!code.starts_with(prefix) || code.size() == prefix.size()) return std::nullopt;
  const std::string_view digits = code.substr(prefix.size());
  unsigned number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Everything after the prefix must be digits without a leading zero: "F12" gives 12, while
  // "F1x", "F05" and a number too large for unsigned give nothing.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.front() == '0')
    return std::nullopt;
  return number;
}

}  // namespace

std::vector<unsigned long> keysyms_for_code(std::string_view code) {
  // Letter keys name the upper-case keysym, which the keymap lists beside the
  // lower-case one on the same key.
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return {static_cast<unsigned long>(XK_A + (code[3] - 'A'))};
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return {static_cast<unsigned long>(XK_0 + (code[5] - '0'))};
  // The keysyms of F1 to F24 are consecutive, so "F5" becomes XK_F1 + 4; "F25" falls through to
  // the table and ends as unknown.
  if (const auto number = numbered(code, "F"); number && *number >= 1 && *number <= 24)
    return {static_cast<unsigned long>(XK_F1 + (*number - 1))};
  const auto& keys = named_keys();
  if (const auto found = keys.find(code); found != keys.end()) return found->second;
  return {};
}

unsigned modifier_mask(const Modifiers& modifiers) {
  unsigned mask = 0;
  if (modifiers.shift) mask |= ShiftMask;
  if (modifiers.control) mask |= ControlMask;
  if (modifiers.alt) mask |= Mod1Mask;
  if (modifiers.super) mask |= Mod4Mask;
  return mask;
}

unsigned shortcut_state(unsigned event_state) {
  // These must be the bits modifier_mask() can set, since presses are matched by equality: one
  // more bit kept here would stop shortcuts from firing while it is on.
  return event_state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
}

std::array<unsigned, 4> grab_masks(unsigned mask) {
  // Control alone, for example, yields Control, Control+Mod2, Control+Lock and Control+Mod2+Lock.
  return {mask, mask | Mod2Mask, mask | LockMask, mask | Mod2Mask | LockMask};
}

}  // namespace nelv::platform
