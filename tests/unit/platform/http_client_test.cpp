/*
 * Checks two defaults applied while a request is set up: the Accept header and the TLS trust
 * store.
 */
#include "platform/logic/http_client.hpp"

#include <gtest/gtest.h>

namespace nelv::platform {
namespace {

TEST(RequestSetup, AcceptIsAddedOnlyWhenAbsent) {
  EXPECT_EQ(with_default_accept({}, "application/json"),
            (HttpHeaders{{"Accept", "application/json"}}));
  EXPECT_EQ(with_default_accept({{"X-Channel", "beta"}}, "application/octet-stream"),
            (HttpHeaders{{"X-Channel", "beta"}, {"Accept", "application/octet-stream"}}));
  // Header names are compared without regard to case, and the caller's own spelling and value are
  // kept.
  EXPECT_EQ(with_default_accept({{"aCCept", "text/plain"}}, "application/json"),
            (HttpHeaders{{"aCCept", "text/plain"}}));
}

TEST(RequestSetup, TrustStoreDefaultsOnlyWhereUnset) {
  const TlsTrustStore defaults = tls_trust_store(nullptr, nullptr);
  EXPECT_EQ(defaults.bundle_file, "/etc/ssl/certs/ca-certificates.crt");
  EXPECT_EQ(defaults.directory, "/etc/ssl/certs");
  // An empty text counts as set and stays empty; only null brings in the default path.
  const TlsTrustStore set = tls_trust_store("/tmp/test-ca.pem", "");
  EXPECT_EQ(set.bundle_file, "/tmp/test-ca.pem");
  EXPECT_EQ(set.directory, "");
}

}  // namespace
}  // namespace nelv::platform
