/*
 * Decodes Base64 through libsodium and, when that refuses the text, scans it again to word the
 * error. The decoder alone decides success; describe_fault only explains a refusal. Its checks
 * depend on their order, since each message assumes that the earlier faults are ruled out.
 */
#include "update/base64.hpp"

#include <sodium.h>

namespace nelv::update {
namespace {

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Explains why libsodium refused the text; it only says that it did.
std::string describe_fault(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!in_alphabet(text[i]) && text[i] != '=') {
      const auto byte = static_cast<unsigned char>(text[i]);
      constexpr char kHex[] = "0123456789ABCDEF";
      const std::string shown = byte >= 0x20 && byte < 0x7F
                                    ? std::string{'\'', text[i], '\''}
                                    : std::string{'0', 'x', kHex[byte >> 4], kHex[byte & 15]};
      return "invalid Base64 character " + shown + " at offset " + std::to_string(i);
    }
  }
  // Padding must close the text and be at most two long: "AB=C" fails the first test, "A===" the
  // second.
  const std::size_t padding_at = text.find('=');
  if (padding_at != std::string_view::npos &&
      (text.find_first_not_of('=', padding_at) != std::string_view::npos ||
       text.size() - padding_at > 2)) {
    return "invalid Base64 padding at offset " + std::to_string(padding_at);
  }
  if (text.size() % 4 != 0) {
    return "invalid Base64 length " + std::to_string(text.size()) +
           ": padding missing or incomplete";
  }
  // What remains is a case like "QR==": R is 17, whose low four bits belong to no byte, while
  // "QQ==" leaves them zero.
  return "non-canonical Base64: the last symbol carries bits beyond the data";
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> base64_decode(std::string_view text) {
  // An upper bound, trimmed below: 8 symbols get 9 bytes but decode to at most 6.
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // Without an end pointer libsodium insists that the whole text is consumed.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::unexpected(describe_fault(text));
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace nelv::update
