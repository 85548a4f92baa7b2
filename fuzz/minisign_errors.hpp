#pragma once
// The errors the minisign readers may give, with their exact texts.

#include "check.hpp"
#include "update/logic/verification/minisign.hpp"

namespace nelv::fuzz {

// Decoding the Base64 form: the decoder's message, or the value itself.
inline void check_decode_error(const update::UpdateError& error, std::string_view value) {
  using update::UpdateErrorKind;
  if (error.kind == UpdateErrorKind::SignatureBase64) {
    check(!error.detail.empty(), "a Base64 error carries the decoder's message");
  } else {
    check(error.kind == UpdateErrorKind::SignatureText, "decoding fails as Base64 or as text");
    check(error.detail == value, "a text error quotes the undecodable value");
  }
  check(!error.text().empty(), "a decoding error has a text");
}

// Reading the text form fails with one of two fixed minisign texts.
inline void check_parse_error(const update::UpdateError& error) {
  check(error.kind == update::UpdateErrorKind::SignatureCheck, "a parse error is SignatureCheck");
  check(error.detail == update::kMinisignInvalidEncoding ||
            error.detail == update::kMinisignUnsupportedAlgorithm,
        "a parse error has one of the minisign texts");
}

}  // namespace nelv::fuzz
