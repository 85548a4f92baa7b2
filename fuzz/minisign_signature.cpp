// Minisign signatures: the input is read as the manifest gives a signature
// (Base64 of the signature file), checked against a fixed key and payload,
// and read as the signature file's text itself.

#include <fstream>
#include <iterator>
#include <vector>

#include "minisign_errors.hpp"

using namespace nelv;
using namespace nelv::update;

namespace {

std::string read_file(const char* name) {
  std::ifstream in(std::string(NELV_FUZZ_DATA_DIR) + "/" + name, std::ios::binary);
  fuzz::check(in.good(), "the fixture files are readable");
  return {std::istreambuf_iterator<char>(in), {}};
}

// Encodes the whole text of the key file, since verify_minisign is given the key in the form the
// configuration has it. Encoded once and kept for all later runs.
const std::string& public_key_base64() {
  static const std::string key = [] {
    const std::string text = read_file("test-only-key.pub");
    // The length macro counts the terminating NUL: 3 bytes of text need 5, four characters and the
    // NUL.
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    // Cuts the string before that NUL, which would otherwise stay in it as a character of the key.
    out.resize(out.find('\0'));
    return out;
  }();
  return key;
}

const std::vector<unsigned char>& payload() {
  static const std::vector<unsigned char> bytes = [] {
    const std::string text = read_file("payload.bin");
    return std::vector<unsigned char>(text.begin(), text.end());
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  // Random bytes rarely decode as Base64, so the text parser is also given them directly. Only its
  // errors are checked.
  if (auto signature = parse_minisign_signature(input); !signature) {
    fuzz::check_parse_error(signature.error());
  }

  auto verified = verify_minisign(public_key_base64(), input, payload());
  if (verified) return 0;
  const UpdateError& error = verified.error();
  // The key is a fixed file, so a decoding error must come from the signature, and the value it
  // quotes is compared with the input.
  if (error.kind != UpdateErrorKind::SignatureCheck) {
    fuzz::check_decode_error(error, input);
    return 0;
  }
  fuzz::check(error.detail == kMinisignInvalidEncoding ||
                  error.detail == kMinisignUnsupportedAlgorithm ||
                  error.detail == kMinisignWrongKey || error.detail == kMinisignVerificationFailed,
              "a failed check has one of the minisign texts");
  return 0;
}
