/*
 * Prepares what a request needs besides its address: a default Accept header and the certificate
 * locations.
 */
#include "update/request_setup.hpp"

#include <algorithm>
#include <cctype>

namespace nelv::update {

HttpHeaders with_default_accept(HttpHeaders headers, std::string_view accept) {
  const bool has_accept = std::ranges::any_of(headers, [](const auto& header) {
    return std::ranges::equal(header.first, std::string_view("accept"), [](char a, char b) {
      // Only the header's side is lowercased, so the literal must stay lowercase; tolower is
      // undefined for most negative values, hence the cast.
      return std::tolower(static_cast<unsigned char>(a)) == b;
    });
  });
  if (!has_accept) headers.emplace_back("Accept", accept);
  return headers;
}

TlsTrustStore tls_trust_store(const char* ssl_cert_file, const char* ssl_cert_dir) {
  // Only null selects the default; an empty string is kept as given.
  return {ssl_cert_file ? ssl_cert_file : "/etc/ssl/certs/ca-certificates.crt",
          ssl_cert_dir ? ssl_cert_dir : "/etc/ssl/certs"};
}

}  // namespace nelv::update
