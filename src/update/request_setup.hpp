#pragma once
// What every request to the update channel is sent with.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nelv::update {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The configured headers, with `Accept: <accept>` added unless one is there
// already (header names compare without regard to case).
HttpHeaders with_default_accept(HttpHeaders headers, std::string_view accept);

struct TlsTrustStore {
  std::string bundle_file;
  std::string directory;
};

// SSL_CERT_FILE and SSL_CERT_DIR as the user set them, else the system's
// usual places (null stands for an unset variable).
TlsTrustStore tls_trust_store(const char* ssl_cert_file, const char* ssl_cert_dir);

}  // namespace nelv::update
