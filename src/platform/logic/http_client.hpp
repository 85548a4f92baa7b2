#pragma once
// The program's HTTP client: libcurl's easy interface, one blocking transfer
// on the calling thread. The updater's manifest check and package download
// use it, and so does the fetch of a track's cover for its notification.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nelv::platform {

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

// The standard reason phrase of an HTTP status code; empty for codes that have
// none.
std::string_view http_reason_phrase(long status);

// The certificate store named by SSL_CERT_FILE and SSL_CERT_DIR, read now.
TlsTrustStore trust_store_from_environment();

// Whether a connection may go to this peer address.
using PeerCheck = std::function<bool(const sockaddr& address, socklen_t length)>;

struct HttpRequest {
  std::string url;
  HttpHeaders headers;
  TlsTrustStore trust_store;
  std::string user_agent;
  // The schemes the first request may use; a redirect leads to https only.
  std::string protocols = "http,https";
  bool follow_redirects = true;
  // Zero leaves the whole transfer without a time limit (a stalled one still
  // ends, see http_client.cpp).
  std::chrono::milliseconds time_limit{0};
  // When set, connections go straight to the server, never through a proxy,
  // and only to an address this allows: the address actually connected to,
  // whatever the name resolved to.
  PeerCheck allow_peer;
};

struct HttpResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // when the response gives one
};

struct HttpFailure {
  enum class Stage {
    setup,    // the client could not be set up for this request
    request,  // no response: connection, TLS, name resolution and the like
    body,     // the response came, its body could not be read whole
  };
  Stage stage;
  std::string message;                   // the client's error text
  std::optional<HttpResponseHead> head;  // for a failed body
};

// Receives the final response's body chunk by chunk, each with the response
// head. Returning false stops the transfer; that is no failure.
using BodyChunkHandler =
    std::function<bool(const HttpResponseHead& head, std::span<const unsigned char> chunk)>;

// Sends GET and hands the body to `on_chunk` as it arrives. Gives the head of
// the final response (after redirects), also when `on_chunk` stopped the
// transfer or the body was empty.
std::expected<HttpResponseHead, HttpFailure> http_get(const HttpRequest& request,
                                                      const BodyChunkHandler& on_chunk);

}  // namespace nelv::platform
