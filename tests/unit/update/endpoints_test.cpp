/*
 * Covers the way from configured endpoints to a release manifest: encoding the version, filling in
 * placeholders, parsing the URL, insisting on https, and asking the endpoints in order until one
 * settles the check. The loop tests need no network, because run() passes fetch_manifest a request
 * function that plays back prepared answers. It also records which URLs were asked and which
 * bodies were read, so the tests can see where the loop stopped as well as what it returned.
 */
#include "update/logic/channel/endpoints.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace nelv::update {
namespace {

// Only control bytes, non-ASCII bytes and the plus are encoded; a space, %, / and ? stay as they
// are. The length 7 is given because the string holds a NUL.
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

TEST(EndpointUrl, SubstitutesEveryPlaceholderInBothForms) {
  // The version carries a plus to show that its encoded form is what gets filled in: 1.56.6+b.1
  // becomes 1.56.6%2Bb.1 in the URL.
  const SubstitutionValues values =
      substitution_values(core::parse_semver("1.56.6+b.1").value(), BundleKind::AppImage);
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
  EXPECT_EQ(
      substitution_values(core::parse_semver("1.56.6").value(), BundleKind::Unknown).bundle_type,
      "unknown");
}

TEST(EndpointUrl, ParsesAbsoluteUrlsOnly) {
  // Parsing must hand back the text as given, with the case of scheme and host and the port
  // unchanged.
  auto url = parse_absolute_url("HTTPS://Updates.Example:443/a/latest.json?x=1");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url, "https://Updates.Example:443/a/latest.json?x=1");
  for (const char* text : {"", "/latest.json", "updates.example/latest.json", "https://",
                           "https://u.example/a b", "foo://u.example/"}) {
    auto bad = parse_absolute_url(text);
    // The message is built only when the check fails, that is when bad holds a value, so reading
    // *bad here is valid.
    EXPECT_FALSE(bad) << text << " -> " << *bad;
    if (!bad) {
      EXPECT_FALSE(bad.error().empty());
    }
  }
}

// One insecure endpoint refuses the whole list, even behind a secure one, while an empty list is
// accepted. "httpsx" shows that the whole scheme is compared and not just its beginning.
TEST(EndpointUrl, EveryEndpointMustBeHttpsUnlessAllowed) {
  using List = std::vector<std::string>;
  struct Case {
    List endpoints;
    bool allow_insecure;
    bool accepted;
  };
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
    // back() on an empty list is undefined, hence the check before it.
    EXPECT_EQ(checked.has_value(), c.accepted) << (c.endpoints.empty() ? "" : c.endpoints.back());
    if (!checked) {
      EXPECT_EQ(checked.error().kind, UpdateErrorKind::InsecureEndpoint);
      EXPECT_EQ(checked.error().text(),
                "The configured updater endpoint must use a secure protocol like `https`.");
    }
  }
}

constexpr const char* kManifest =
    R"({"version": "1.56.7", "url": "https://u.example/p", "signature": "s"})";

// What one endpoint answers.
struct Answer {
  long status = 200;
  std::string body;
  // When set, the request itself fails, and status and body are not used.
  std::optional<RequestFailure> failure;
};

// A request that got no response. With ends_check set, the loop must give up instead of asking the
// next endpoint.
Answer failed(const char* text, bool ends_check = false) {
  return {0, {}, RequestFailure{{UpdateErrorKind::Transport, text}, ends_check}};
}

// What fetch_manifest returned, together with the URLs it requested and those whose body it read,
// both in order.
struct LoopRun {
  std::expected<std::optional<ReleaseManifest>, UpdateError> result;
  std::vector<std::string> asked;
  std::vector<std::string> bodies_read;
};

// Asks endpoints "https://e<i>.example/" whose answers are given in order.
LoopRun run(const std::vector<Answer>& answers, std::vector<std::string> endpoints = {}) {
  // Without endpoints of its own a test gets one for each answer, so an empty list of answers
  // gives no endpoints at all.
  if (endpoints.empty()) {
    for (std::size_t i = 0; i < answers.size(); ++i) {
      endpoints.push_back("https://e" + std::to_string(i) + ".example/{{current_version}}");
    }
  }
  LoopRun out{std::unexpected(UpdateError{UpdateErrorKind::FileSystem, "not run"}), {}, {}};
  const SubstitutionValues values{"1.56.6", "linux", "x86_64", "appimage"};
  out.result = fetch_manifest(
      endpoints, values,
      [&](const std::string& url) -> std::expected<EndpointResponse, RequestFailure> {
        // Answers are chosen by the number of requests made so far, not by URL: the third request
        // gets answers[2]. A request beyond the last answer makes at() throw, which fails the
        // test.
        const Answer& answer = answers.at(out.asked.size());
        out.asked.push_back(url);
        if (answer.failure) return std::unexpected(*answer.failure);
        // The body is handed over as a function and recorded only when called, which shows whether
        // the loop read it. URL and body are captured by value, so the function does not depend on
        // references from this call.
        return EndpointResponse{answer.status, [&out, url, body = answer.body] {
                                  out.bodies_read.push_back(url);
                                  return std::expected<std::string, UpdateError>(body);
                                }};
      });
  return out;
}

TEST(EndpointLoop, FirstValidManifestWins) {
  LoopRun r = run(
      {failed("Couldn't connect to server"), {404, "nope"}, {200, kManifest}, {200, kManifest}});
  ASSERT_TRUE(r.result) << r.result.error().text();
  ASSERT_TRUE(*r.result);
  EXPECT_EQ(to_string((*r.result)->version), "1.56.7");
  EXPECT_EQ(r.asked,
            (std::vector<std::string>{"https://e0.example/1.56.6", "https://e1.example/1.56.6",
                                      "https://e2.example/1.56.6"}));
  // The 404 answer has a body too, but only the body of the successful response may be read. The
  // fourth endpoint, which also has a valid manifest, is not asked.
  EXPECT_EQ(r.bodies_read, (std::vector<std::string>{"https://e2.example/1.56.6"}));
}

TEST(EndpointLoop, NoContentEndsWithNoReleaseWithoutReadingTheBody) {
  // Both answers carry a valid manifest, so a loop that read the 204 body or went on to the next
  // endpoint would find a release.
  LoopRun r = run({{204, kManifest}, {200, kManifest}});
  ASSERT_TRUE(r.result);
  // A success that holds no manifest: there being no release is not an error.
  EXPECT_FALSE(*r.result);
  EXPECT_EQ(r.asked.size(), 1u);
  EXPECT_TRUE(r.bodies_read.empty());
}

TEST(EndpointLoop, WhichErrorEndsTheCheck) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    UpdateErrorKind kind;
    std::string text;
    std::size_t asked;
  };
  // Failed requests and manifests without a required field are remembered and the loop goes on;
  // the latest one is reported if nothing better follows. Failure statuses leave no error of their
  // own, so 404 and 500 alone end in NoReleaseFetched. The last two cases put a valid manifest
  // second, so an asked count of 1 shows that the loop stopped before it.
  const std::vector<Case> cases = {
      {"only failure statuses",
       {{404, ""}, {500, ""}},
       UpdateErrorKind::NoReleaseFetched,
       "Could not fetch a valid release JSON from the remote",
       2},
      {"a failed request is remembered through later failure statuses",
       {failed("Couldn't connect to server"), {404, ""}},
       UpdateErrorKind::Transport,
       "Couldn't connect to server",
       2},
      {"the most recent failure is reported",
       {{200, "{}"}, failed("SSL peer certificate or SSH remote key was not OK")},
       UpdateErrorKind::Transport,
       "SSL peer certificate or SSH remote key was not OK",
       2},
      {"an invalid manifest is remembered",
       {failed("Couldn't connect to server"), {200, R"({"version": "1.56.7"})"}},
       UpdateErrorKind::ManifestSyntax,
       "the `url` field was not set on the updater response",
       2},
      {"a body that is not JSON ends at once",
       {{200, "<html>"}, {200, kManifest}},
       UpdateErrorKind::Transport,
       "",
       1},
      {"a client that cannot be set up ends at once",
       {failed("Out of memory", true), {200, kManifest}},
       UpdateErrorKind::Transport,
       "Out of memory",
       1},
  };
  for (const auto& c : cases) {
    LoopRun r = run(c.answers);
    ASSERT_FALSE(r.result) << c.name;
    EXPECT_EQ(r.result.error().kind, c.kind) << c.name;
    // An empty text means that the wording is not compared, only the kind.
    if (!c.text.empty()) {
      EXPECT_EQ(r.result.error().text(), c.text) << c.name;
    }
    EXPECT_EQ(r.asked.size(), c.asked) << c.name;
  }
}

TEST(EndpointLoop, UrlThatDoesNotParseEndsTheCheck) {
  // The space makes the second URL invalid. URLs are parsed when their turn comes, so the first
  // endpoint is still asked; the third would have received the valid manifest, but the check ends
  // before it.
  LoopRun r = run({{404, ""}, {200, kManifest}},
                  {"https://e0.example/", "https://bad host/{{target}}", "https://e2.example/"});
  ASSERT_FALSE(r.result);
  EXPECT_EQ(r.result.error().kind, UpdateErrorKind::EndpointUrlInvalid);
  EXPECT_FALSE(r.result.error().text().empty());
  EXPECT_EQ(r.asked.size(), 1u);
}

TEST(EndpointLoop, NoEndpointsFetchNothing) {
  // With neither answers nor endpoints, run() passes on an empty list, and the loop ends with the
  // same error as when only failure statuses came back.
  LoopRun r = run({}, {});
  ASSERT_FALSE(r.result);
  EXPECT_EQ(r.result.error().kind, UpdateErrorKind::NoReleaseFetched);
}

}  // namespace
}  // namespace nelv::update
