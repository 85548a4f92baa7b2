/*
 * Checks which load errors is_network_failure puts down to the network, using error domains and
 * codes taken from the GIO and WebKitGTK headers. A verdict needs both parts, the name of the
 * domain and the number, so one test walks over real pairs and the other gives a known number
 * under a foreign domain.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "integration/logic/load_failure.hpp"

namespace nelv::integration {
namespace {

// The domain is kept as a quark, a number GLib hands out at run time, so the table is built inside
// the test and cannot be a compile-time constant.
struct FailureCase {
  GQuark domain;
  int code;
  bool network;
};

// Written with the libraries' own names, so a wrong number in the table of
// codes shows here.
TEST(IsNetworkFailure, TellsTheNetworkFromTheSite) {
  // A domain does not decide by itself: under G_TLS_ERROR an early end of the stream counts as the
  // network, while a bad certificate does not. Cancelled loads are expected to be false in both
  // domains that list them.
  const FailureCase cases[] = {
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, true},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, false},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, true},
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, true},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, true},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, true},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, true},
      {G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, true},
      {G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, true},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, false},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, false},
      {G_IO_ERROR, G_IO_ERROR_PROXY_AUTH_FAILED, false},
      {G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, true},
      {G_TLS_ERROR, G_TLS_ERROR_EOF, true},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, false},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, true},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, false},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, false},
  };
  for (const auto& failure : cases) {
    // The function takes the domain by name, so the quark is turned back into its string, which
    // GLib owns and which must not be freed.
    const char* domain = g_quark_to_string(failure.domain);
    EXPECT_EQ(is_network_failure(domain, failure.code), failure.network)
        << domain << " " << failure.code;
  }
}

TEST(IsNetworkFailure, ACodeCountsOnlyInItsOwnDomain) {
  // 39 is a refused connection in GIO's domain and nothing in an unknown one.
  EXPECT_FALSE(is_network_failure("some-other-error-quark", G_IO_ERROR_CONNECTION_REFUSED));
  // An empty domain with code 0 must not match either.
  EXPECT_FALSE(is_network_failure("", 0));
}

}  // namespace
}  // namespace nelv::integration
