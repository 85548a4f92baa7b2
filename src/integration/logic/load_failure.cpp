#include "integration/logic/load_failure.hpp"

#include <algorithm>
#include <array>

namespace nelv::integration {
namespace {

// The codes are those of GLib's GResolverError, GIOErrorEnum and GTlsError and
// of WebKit's WebKitNetworkError; they are part of those libraries' ABI. This
// file stays free of GLib so the table can be tested without it.
struct NetworkCode {
  std::string_view domain;
  int code;
};

constexpr std::array kNetworkCodes{
    // The name could not be resolved: offline, or the resolver is down.
    NetworkCode{"g-resolver-error-quark", 0},  // NOT_FOUND
    NetworkCode{"g-resolver-error-quark", 1},  // TEMPORARY_FAILURE
    NetworkCode{"g-io-error-quark", 24},       // TIMED_OUT
    NetworkCode{"g-io-error-quark", 28},       // HOST_NOT_FOUND
    NetworkCode{"g-io-error-quark", 34},       // PARTIAL_INPUT: closed before an answer
    NetworkCode{"g-io-error-quark", 37},       // HOST_UNREACHABLE
    NetworkCode{"g-io-error-quark", 38},       // NETWORK_UNREACHABLE
    NetworkCode{"g-io-error-quark", 39},       // CONNECTION_REFUSED
    NetworkCode{"g-io-error-quark", 40},       // PROXY_FAILED
    NetworkCode{"g-io-error-quark", 44},       // CONNECTION_CLOSED (reset by peer)
    NetworkCode{"g-io-error-quark", 45},       // NOT_CONNECTED
    // The TLS handshake was cut off, not refused over a certificate.
    NetworkCode{"g-tls-error-quark", 3},     // NOT_TLS: nothing TLS came back
    NetworkCode{"g-tls-error-quark", 6},     // EOF
    NetworkCode{"WebKitNetworkError", 300},  // TRANSPORT
};

}  // namespace

bool is_network_failure(std::string_view domain, int code) {
  return std::ranges::any_of(kNetworkCodes, [&](const NetworkCode& known) {
    return known.domain == domain && known.code == code;
  });
}

}  // namespace nelv::integration
