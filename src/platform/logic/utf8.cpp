/*
 * Walks the bytes one sequence at a time through next_sequence, which both public functions share,
 * so they agree on what is well formed. A step is at least one byte long even when it is invalid,
 * which is what makes the lossy loop end.
 */
#include "platform/logic/utf8.hpp"

#include <cstddef>

namespace nelv::platform {
namespace {

struct Step {
  bool valid;
  std::size_t length;  // bytes of the sequence, or of its ill-formed prefix
};

// Follows the well-formed byte sequences table of the Unicode standard, so
// surrogates, overlong forms and values above U+10FFFF are all rejected.
Step next_sequence(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {true, 1};
  std::size_t length;
  // Bounds for the second byte, narrowed after four leads: E0 80 and F0 80 would be overlong, ED
  // A0 a surrogate, F4 90 above U+10FFFF.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {false, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return {false, i};
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    // The offending byte is not counted, so it is read again as a lead: E2 82 41 gives length 2,
    // hence one U+FFFD followed by "A".
    if (byte(at + i) < low || byte(at + i) > high) return {false, i};
  }
  return {true, length};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Step step = next_sequence(bytes, at);
    if (!step.valid) return false;
    at += step.length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Step step = next_sequence(bytes, at);
    if (step.valid) {
      text.append(bytes.substr(at, step.length));
    } else {
      text.append("\xEF\xBF\xBD");
    }
    at += step.length;
  }
  return text;
}

}  // namespace nelv::platform
