#pragma once
// Minisign signatures (Ed25519, optionally over a BLAKE2b-512 prehash) on top
// of libsodium, checked the way the minisign tool checks them.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "update/logic/update_error.hpp"

namespace nelv::update {

using MinisignKeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id;
  std::array<unsigned char, 32> key;
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the data
  MinisignKeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};  // over signature + trusted comment
};

// The texts of a public key file and a signature file, as the minisign tool
// writes them (LF or CRLF line ends). Errors are SignatureCheck.
std::expected<MinisignPublicKey, UpdateError> parse_minisign_public_key(std::string_view text);
std::expected<MinisignSignature, UpdateError> parse_minisign_signature(std::string_view text);

// The configuration and the manifest give those files' texts in Base64.
// Errors are SignatureBase64 and SignatureText.
std::expected<std::string, UpdateError> decode_minisign_text(std::string_view base64);

// Checks a signature while the signed bytes arrive, so that a prehashed
// signature costs no second pass over a large download.
class MinisignVerifier {
 public:
  // Decodes and parses the Base64 key and signature texts.
  static std::expected<MinisignVerifier, UpdateError> begin(std::string_view public_key_base64,
                                                            std::string_view signature_base64);

  // Feeds the next bytes of the data, in order.
  void update(std::span<const unsigned char> chunk);

  // Checks the signature of `data`, of which update() must have seen a prefix
  // (possibly empty); the rest is hashed here. Legacy signatures cover the
  // data itself, which is why the whole of it is passed. Call once.
  std::expected<void, UpdateError> finish(std::span<const unsigned char> data);

  // Trustworthy only once finish() has succeeded.
  const std::string& trusted_comment() const { return signature_.trusted_comment; }

 private:
  MinisignVerifier(const MinisignPublicKey& key, MinisignSignature signature);

  MinisignPublicKey key_;
  MinisignSignature signature_;
  crypto_generichash_state hash_{};
  std::uint64_t hashed_ = 0;
};

// One-shot form of MinisignVerifier.
std::expected<void, UpdateError> verify_minisign(std::string_view public_key_base64,
                                                 std::string_view signature_base64,
                                                 std::span<const unsigned char> data);

}  // namespace nelv::update
