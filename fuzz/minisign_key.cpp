// Minisign public keys: the input is read as the configuration gives the key
// (Base64 of the key file) and as the key file's text itself.

#include "minisign_errors.hpp"

using namespace nelv;
using namespace nelv::update;

namespace {

void read_key_text(std::string_view text) {
  if (auto key = parse_minisign_public_key(text); !key) fuzz::check_parse_error(key.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  read_key_text(input);
  auto text = decode_minisign_text(input);
  if (!text) {
    fuzz::check_decode_error(text.error(), input);
    return 0;
  }
  read_key_text(*text);
  return 0;
}
