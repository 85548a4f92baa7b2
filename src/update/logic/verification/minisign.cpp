/*
 * Turns Base64 key and signature texts into fixed-size records and checks data against them with
 * libsodium. begin() runs a chain in which the first failure ends the work: outer Base64 to text,
 * text to lines, a line to an exact number of bytes, and those bytes to fields. update() then
 * feeds a running hash, and finish() hashes what is left, checks the signature of the data and
 * after it the one that covers the trusted comment. verify_minisign() takes the same path without
 * update(), so finish() does all the hashing there.
 */
#include "update/logic/verification/minisign.hpp"

#include <algorithm>
#include <vector>

#include "platform/logic/utf8.hpp"

namespace nelv::update {
namespace {

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Explains why libsodium refused the text; it only says that it did.
std::string describe_fault(std::string_view text) {
  // The tests run from the most specific fault to the least, and each relies on the earlier ones
  // having passed: once characters, padding and length are ruled out, only stray bits are left to
  // blame. "QR==" gets that far: R is 17, binary 010001, and its low four bits lie beyond the
  // single byte encoded.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!in_alphabet(text[i]) && text[i] != '=') {
      const auto byte = static_cast<unsigned char>(text[i]);
      constexpr char kHex[] = "0123456789ABCDEF";
      // Printable ASCII is quoted as it is; any other byte is spelled in hex, so a line feed reads
      // 0x0A and the message stays on one line.
      const std::string shown = byte >= 0x20 && byte < 0x7F
                                    ? std::string{'\'', text[i], '\''}
                                    : std::string{'0', 'x', kHex[byte >> 4], kHex[byte & 15]};
      return "invalid Base64 character " + shown + " at offset " + std::to_string(i);
    }
  }
  const std::size_t padding_at = text.find('=');
  // Padding has to run to the end of the text and be one or two characters long: "AB=C" is refused
  // with offset 2.
  if (padding_at != std::string_view::npos &&
      (text.find_first_not_of('=', padding_at) != std::string_view::npos ||
       text.size() - padding_at > 2)) {
    return "invalid Base64 padding at offset " + std::to_string(padding_at);
  }
  if (text.size() % 4 != 0) {
    return "invalid Base64 length " + std::to_string(text.size()) +
           ": padding missing or incomplete";
  }
  return "non-canonical Base64: the last symbol carries bits beyond the data";
}

// Decodes standard Base64 with padding. Only the canonical encoding of a byte
// string is accepted: no blanks or line breaks, correct padding, and no bits
// set beyond the last byte. Fails with a message that names the fault.
std::expected<std::vector<unsigned char>, std::string> base64_decode(std::string_view text) {
  // Three bytes for each group of four characters, and three spare so that an incomplete group
  // fits and the buffer is never empty. 56 characters get 45 bytes, of which a key line fills 42;
  // the resize below cuts the rest.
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

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
// The two tags differ only in case, so they must be compared exactly.
constexpr std::string_view kLegacyTag = "Ed";
constexpr std::string_view kPrehashedTag = "ED";

std::unexpected<UpdateError> check_error(std::string_view text) {
  return std::unexpected(UpdateError{UpdateErrorKind::SignatureCheck, std::string(text)});
}

// Splits into lines ending in LF or CRLF. Blank lines may follow the content
// (a final line end); anything else past `wanted` lines is malformed.
std::expected<std::vector<std::string_view>, UpdateError> split_lines(std::string_view text,
                                                                      std::size_t wanted) {
  // The lines are views into `text`, which has to outlive them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // A final line end leaves nothing to split and adds no blank line: "a\nb\n" gives two lines,
    // "a\nb\n\n" three.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  // The size test comes first because the iterator built from `wanted` would otherwise point past
  // the end.
  if (lines.size() < wanted ||
      !std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(wanted), lines.end(),
                   [](std::string_view line) { return line.empty(); })) {
    return check_error(kMinisignInvalidEncoding);
  }
  lines.resize(wanted);
  return lines;
}

// Decodes a Base64 line that must hold exactly `size` bytes.
template <std::size_t size>
std::expected<std::array<unsigned char, size>, UpdateError> decode_fixed(std::string_view line) {
  auto bytes = base64_decode(line);
  // The detailed Base64 message is dropped here: a bad character and a wrong length both become
  // the same encoding error.
  if (!bytes || bytes->size() != size) return check_error(kMinisignInvalidEncoding);
  std::array<unsigned char, size> out{};
  std::ranges::copy(*bytes, out.begin());
  return out;
}

// Needs at least two bytes, and returns a view that is valid only as long as they are.
std::string_view tag_of(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), 2};
}

}  // namespace

std::expected<MinisignPublicKey, UpdateError> parse_minisign_public_key(std::string_view text) {
  // The first line is a comment and carries nothing that is checked.
  auto lines = split_lines(text, 2);
  if (!lines) return std::unexpected(lines.error());
  // 42 bytes: a 2-byte tag, an 8-byte key id and the 32-byte key.
  auto bytes = decode_fixed<42>((*lines)[1]);
  if (!bytes) return std::unexpected(bytes.error());
  // A key carries the "Ed" tag even when its signatures are prehashed; "ED" is accepted in
  // signatures only.
  if (tag_of(*bytes) != kLegacyTag) return check_error(kMinisignUnsupportedAlgorithm);
  MinisignPublicKey key{};
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<MinisignSignature, UpdateError> parse_minisign_signature(std::string_view text) {
  auto lines = split_lines(text, 4);
  if (!lines) return std::unexpected(lines.error());
  // 74 bytes: a 2-byte tag, an 8-byte key id and the 64-byte signature.
  auto bytes = decode_fixed<74>((*lines)[1]);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string_view trusted_line = (*lines)[2];
  if (!trusted_line.starts_with(kTrustedCommentPrefix))
    return check_error(kMinisignInvalidEncoding);
  auto global = decode_fixed<64>((*lines)[3]);
  if (!global) return std::unexpected(global.error());

  const std::string_view tag = tag_of(*bytes);
  // Tested after all four lines have been taken apart, so a malformed text is reported as an
  // encoding error even when its tag is unknown too.
  if (tag != kLegacyTag && tag != kPrehashedTag) return check_error(kMinisignUnsupportedAlgorithm);
  MinisignSignature signature;
  signature.prehashed = tag == kPrehashedTag;
  std::copy_n(bytes->begin() + 2, 8, signature.key_id.begin());
  std::copy_n(bytes->begin() + 10, 64, signature.signature.begin());
  // Copied into a string of its own, because the text it is cut from is a local of begin(). The
  // prefix is left out, since the global signature does not cover it.
  signature.trusted_comment = trusted_line.substr(kTrustedCommentPrefix.size());
  signature.global_signature = *global;
  return signature;
}

std::expected<std::string, UpdateError> decode_minisign_text(std::string_view base64) {
  auto bytes = base64_decode(base64);
  if (!bytes) return std::unexpected(UpdateError{UpdateErrorKind::SignatureBase64, bytes.error()});
  std::string text(bytes->begin(), bytes->end());
  if (!platform::is_valid_utf8(text)) {
    // The error carries the Base64 input, not the decoded bytes, which are not valid UTF-8.
    return std::unexpected(UpdateError{UpdateErrorKind::SignatureText, std::string(base64)});
  }
  return text;
}

std::expected<MinisignVerifier, UpdateError> MinisignVerifier::begin(
    std::string_view public_key_base64, std::string_view signature_base64) {
  // Picks libsodium's fastest implementations; safe to repeat and to race.
  if (sodium_init() < 0) return check_error(kMinisignVerificationFailed);
  auto key_text = decode_minisign_text(public_key_base64);
  if (!key_text) return std::unexpected(key_text.error());
  // The key is dealt with completely before the signature, so when both are faulty the key's error
  // is the one returned.
  auto key = parse_minisign_public_key(*key_text);
  if (!key) return std::unexpected(key.error());
  auto signature_text = decode_minisign_text(signature_base64);
  if (!signature_text) return std::unexpected(signature_text.error());
  auto signature = parse_minisign_signature(*signature_text);
  if (!signature) return std::unexpected(signature.error());
  return MinisignVerifier(*key, std::move(*signature));
}

MinisignVerifier::MinisignVerifier(const MinisignPublicKey& key, MinisignSignature signature)
    : key_(key), signature_(std::move(signature)) {
  // No key, and the 64-byte output. The length is a parameter of BLAKE2b itself, so finish() has
  // to ask for the same one.
  crypto_generichash_init(&hash_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void MinisignVerifier::update(std::span<const unsigned char> chunk) {
  // A legacy signature covers the data itself, so nothing is hashed and hashed_ stays 0.
  if (!signature_.prehashed) return;
  crypto_generichash_update(&hash_, chunk.data(), chunk.size());
  hashed_ += chunk.size();
}

std::expected<void, UpdateError> MinisignVerifier::finish(std::span<const unsigned char> data) {
  // Compared first, so that a signature made with another key gets its own error rather than a
  // general failure.
  if (signature_.key_id != key_.key_id) return check_error(kMinisignWrongKey);

  bool valid;
  if (signature_.prehashed) {
    // update() saw a different byte stream than `data` if it saw more.
    if (hashed_ > data.size()) return check_error(kMinisignVerificationFailed);
    // If update() saw 10 of 12 bytes, the last 2 are hashed here; if it saw all of them, this is
    // empty.
    const auto rest = data.subspan(hashed_);
    crypto_generichash_update(&hash_, rest.data(), rest.size());
    hashed_ = data.size();
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    // Finalizing uses up the hash state, which is why a second finish() cannot work.
    crypto_generichash_final(&hash_, digest.data(), digest.size());
    valid = crypto_sign_verify_detached(signature_.signature.data(), digest.data(), digest.size(),
                                        key_.key.data()) == 0;
  } else {
    valid = crypto_sign_verify_detached(signature_.signature.data(), data.data(), data.size(),
                                        key_.key.data()) == 0;
  }
  if (!valid) return check_error(kMinisignVerificationFailed);

  // The trusted comment is only trustworthy with the global signature.
  std::vector<unsigned char> signed_comment(signature_.signature.begin(),
                                            signature_.signature.end());
  // The signed message is the 64 signature bytes followed directly by the comment, with no
  // separator, prefix or line end. This ties the comment to this one signature.
  signed_comment.insert(signed_comment.end(), signature_.trusted_comment.begin(),
                        signature_.trusted_comment.end());
  if (crypto_sign_verify_detached(signature_.global_signature.data(), signed_comment.data(),
                                  signed_comment.size(), key_.key.data()) != 0) {
    return check_error(kMinisignVerificationFailed);
  }
  return {};
}

std::expected<void, UpdateError> verify_minisign(std::string_view public_key_base64,
                                                 std::string_view signature_base64,
                                                 std::span<const unsigned char> data) {
  auto verifier = MinisignVerifier::begin(public_key_base64, signature_base64);
  if (!verifier) return std::unexpected(verifier.error());
  return verifier->finish(data);
}

}  // namespace nelv::update
