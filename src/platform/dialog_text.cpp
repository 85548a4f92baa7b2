#include "platform/dialog_text.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace nelv::platform {

std::string text_for_dialog(std::string_view text, std::size_t max_chars) {
  // Only the bytes that can become the kept characters are looked at: a
  // character is at most four bytes.
  const std::size_t looked_at = max_chars < text.size() / 4 ? max_chars * 4 + 4 : text.size();
  const std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(text.data(), static_cast<gssize>(looked_at)), g_free);
  const glong length = g_utf8_strlen(valid.get(), -1);
  if (static_cast<std::size_t>(length) <= max_chars && looked_at == text.size()) {
    return valid.get();
  }
  const gchar* end = g_utf8_offset_to_pointer(
      valid.get(), static_cast<glong>(std::min<std::size_t>(max_chars, length)));
  return std::string(valid.get(), static_cast<std::size_t>(end - valid.get())) + "\u2026";
}

}  // namespace nelv::platform
