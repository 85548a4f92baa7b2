#include "platform/logic/global_hotkey_shortcut.hpp"

namespace nelv::platform {
namespace {

// FNV-1a: stable across runs, unlike std::hash.
std::uint32_t fnv1a(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const unsigned char byte : text) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

Shortcut::Shortcut(Modifiers modifiers, std::string code)
    : modifiers_(modifiers), code_(std::move(code)), id_(fnv1a(description())) {}

std::string Shortcut::description() const {
  std::string text;
  if (modifiers_.shift) text += "Shift+";
  if (modifiers_.control) text += "Control+";
  if (modifiers_.alt) text += "Alt+";
  if (modifiers_.super) text += "Super+";
  return text + code_;
}

}  // namespace nelv::platform
