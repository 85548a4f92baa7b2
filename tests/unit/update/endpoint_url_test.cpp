/*
 * Checks how an endpoint template becomes a request address and which addresses are acceptable.
 * The running version is percent-encoded, then put into the template together with target,
 * architecture and bundle kind. Separate checks cover parsing an absolute URL and the rule that a
 * configured list must be https throughout unless insecure endpoints are allowed.
 */
#include "update/endpoint_url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/url.hpp"

namespace nelv::update {
namespace {

// Only control bytes, bytes above ASCII and the plus sign are encoded, the latter because many
// servers read a plus in a query as a blank. Blank, percent sign, slash and question mark stay as
// they are, so this is no general URL encoder.
TEST(EndpointUrl, PercentEncodesControlNonAsciiAndPlus) {
  struct Case {
    std::string version;
    std::string encoded;
  };
  for (const Case& c : std::vector<Case>{
           {"1.56.6", "1.56.6"},
           {"1.57.0-rc.1+build.5", "1.57.0-rc.1%2Bbuild.5"},
           {"a+b+c", "a%2Bb%2Bc"},
           {std::string("a\x00\x01\x1f b\x7f", 7), "a%00%01%1F b%7F"},
           {"\xc3\xbc~%/?", "%C3%BC~%/?"},
       }) {
    EXPECT_EQ(percent_encode_version(c.version), c.encoded);
  }
}

// Placeholders may be written with plain braces or with %7B and %7D, and each occurrence is
// replaced. The version goes in already encoded, so 1.56.6+b.1 appears as 1.56.6%2Bb.1.
TEST(EndpointUrl, SubstitutesEveryPlaceholderInBothForms) {
  const SubstitutionValues values =
      substitution_values(parse_semver("1.56.6+b.1").value(), BundleKind::AppImage);
  struct Case {
    const char* url;
    const char* substituted;
  };
  for (const Case& c : std::vector<Case>{
           {"https://u.example/nelv-stream/downloads/desktop/windows/latest.json",
            "https://u.example/nelv-stream/downloads/desktop/windows/latest.json"},
           {"https://u.example/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}",
            "https://u.example/linux/x86_64/1.56.6%2Bb.1?kind=appimage"},
           {"https://u.example/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bbundle_type%7D%7D/"
            "%7B%7Bcurrent_version%7D%7D",
            "https://u.example/linux-x86_64/appimage/1.56.6%2Bb.1"},
           {"https://u.example/{{target}}/{{target}}?t=%7B%7Btarget%7D%7D",
            "https://u.example/linux/linux?t=linux"},
           // Only the exact forms count.
           {"https://u.example/{{Target}}/{target}/%7b%7btarget%7d%7d",
            "https://u.example/{{Target}}/{target}/%7b%7btarget%7d%7d"},
       }) {
    EXPECT_EQ(substitute_endpoint(c.url, values), c.substituted);
  }
  EXPECT_EQ(substitution_values(parse_semver("1.56.6").value(), BundleKind::Unknown).bundle_type,
            "unknown");
}

TEST(EndpointUrl, ParsesAbsoluteUrlsOnly) {
  auto url = parse_absolute_url("HTTPS://Updates.Example:443/a/latest.json?x=1");
  ASSERT_TRUE(url) << url.error();
  // Only the scheme is normalised to lower case; the host keeps its capitals and the default port
  // 443 stays.
  EXPECT_EQ(*url, "https://Updates.Example:443/a/latest.json?x=1");
  for (const char* text : {"", "/latest.json", "updates.example/latest.json", "https://",
                           "https://u.example/a b", "foo://u.example/"}) {
    auto bad = parse_absolute_url(text);
    // The streamed part is evaluated only if the expectation fails, which is when bad holds a
    // value to print.
    EXPECT_FALSE(bad) << text << " -> " << *bad;
    if (!bad) {
      EXPECT_FALSE(bad.error().empty());
    }
  }
}

TEST(EndpointUrl, EveryEndpointMustBeHttpsUnlessAllowed) {
  using List = std::vector<std::string>;
  struct Case {
    List endpoints;
    bool allow_insecure;
    bool accepted;
  };
  // One insecure entry refuses the whole list, wherever it stands, and an empty list passes. The
  // scheme is compared whole but without regard to case, so HTTPS passes and httpsx does not.
  for (const Case& c : std::vector<Case>{
           {{"https://u.example/latest.json"}, false, true},
           {{"HTTPS://u.example/latest.json"}, false, true},
           {{}, false, true},
           {{"http://u.example/latest.json"}, false, false},
           {{"https://u.example/a", "http://u.example/b"}, false, false},
           {{"httpsx://u.example/a"}, false, false},
           {{"ftp://u.example/a"}, false, false},
           {{"u.example/a"}, false, false},
           {{"http://u.example/latest.json"}, true, true},
       }) {
    auto checked = check_endpoints_secure(c.endpoints, c.allow_insecure);
    EXPECT_EQ(checked.has_value(), c.accepted) << (c.endpoints.empty() ? "" : c.endpoints.back());
    if (!checked) {
      EXPECT_EQ(checked.error().kind, UpdateErrorKind::InsecureEndpoint);
      EXPECT_EQ(checked.error().text(),
                "The configured updater endpoint must use a secure protocol like `https`.");
    }
  }
}

}  // namespace
}  // namespace nelv::update
