#include "platform/logic/dialog_text.hpp"

#include "platform/logic/utf8.hpp"

namespace nelv::platform {

std::string text_for_dialog(std::string_view text, std::size_t max_chars) {
  // Only the bytes that can become the kept characters are looked at: a
  // character is at most four bytes, so a text cut there still holds more
  // characters than are kept.
  const std::size_t looked_at = max_chars < text.size() / 4 ? max_chars * 4 + 4 : text.size();
  std::string valid = to_utf8_lossy(text.substr(0, looked_at));
  std::size_t characters = 0;
  for (std::size_t at = 0; at < valid.size(); ++at) {
    const bool continues_a_character = (static_cast<unsigned char>(valid[at]) & 0xC0) == 0x80;
    if (continues_a_character) continue;
    if (characters == max_chars) return valid.substr(0, at) + "\u2026";
    ++characters;
  }
  return valid;
}

}  // namespace nelv::platform
