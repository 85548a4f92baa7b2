/*
 * Turns modifiers, keys and connection names into the portal's text forms, and matches what the
 * portal names back to our own list. Shortcuts are reported as indexes into the span the caller
 * passed, so an index holds good as long as that list keeps its order. No state is kept between
 * calls.
 */
#include "platform/logic/portal_shortcuts.hpp"

#include <algorithm>

namespace nelv::platform {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_portal_token(std::string_view token) {
  return !token.empty() &&
         std::ranges::all_of(token, [](char c) { return is_ascii_alnum(c) || c == '_'; });
}

std::string portal_request_path(std::string_view unique_name, std::string_view token) {
  std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
  std::ranges::replace(sender, '.', '_');
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + std::string(token);
}

std::string xdg_trigger(const Modifiers& modifiers, std::string_view keysym_name) {
  std::string trigger;
  if (modifiers.shift) trigger += "SHIFT+";
  if (modifiers.control) trigger += "CTRL+";
  if (modifiers.alt) trigger += "ALT+";
  if (modifiers.super) trigger += "LOGO+";
  // Keysym names are case-sensitive, and Shift is already spelt out as a modifier: Shift with "V"
  // gives "SHIFT+v". Longer names such as "F5" pass through unchanged.
  if (keysym_name.size() == 1 && keysym_name[0] >= 'A' && keysym_name[0] <= 'Z')
    return trigger + static_cast<char>(keysym_name[0] - 'A' + 'a');
  return trigger + std::string(keysym_name);
}

std::vector<std::size_t> unlisted_shortcuts(std::span<const NamedShortcut> wanted,
                                            std::span<const std::string> listed) {
  std::vector<std::size_t> missing;
  for (std::size_t index = 0; index < wanted.size(); ++index)
    if (std::ranges::find(listed, wanted[index].id) == listed.end()) missing.push_back(index);
  return missing;
}

std::optional<std::size_t> signalled_shortcut(std::span<const NamedShortcut> shortcuts,
                                              std::string_view own_session,
                                              std::string_view session, std::string_view id) {
  // An empty own session is refused first, or it would match a signal whose session is empty too.
  if (own_session.empty() || session != own_session) return std::nullopt;
  const auto found = std::ranges::find(shortcuts, id, &NamedShortcut::id);
  if (found == shortcuts.end()) return std::nullopt;
  return static_cast<std::size_t>(found - shortcuts.begin());
}

std::string printable_reason(std::string_view message, std::size_t limit) {
  std::string text(message.substr(0, limit));
  // A character the cut went through goes whole.
  std::size_t lead = text.size();
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    // With limit 2 and the text "aé" (61 C3 A9), the cut leaves 61 C3: the lead C3 promises two
    // bytes, one is there, so the text shrinks to "a".
    if (text.size() - (lead - 1) < length) text.resize(lead - 1);
  }
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

}  // namespace nelv::platform
