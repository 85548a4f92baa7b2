/*
 * Feeds literal JSON bodies to read_manifest and checks either the parsed manifest or the kind and
 * text of the error. The accepted bodies cover both shapes of the entries variant: one
 * PlatformEntry from the top-level fields, or a PlatformEntries map from `platforms`. The refused
 * bodies fall into two kinds: text that cannot be read as JSON gives Transport, and JSON that
 * breaks the manifest's rules gives ManifestSyntax. The tests share no state, and the expected
 * texts are compared literally, so rewording a message in the reader means changing it here too.
 */
#include "update/logic/channel/manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nelv::update {
namespace {

// The leading `v` of the version is dropped on parsing, so "v1.56.7" prints back as "1.56.7". A
// repeated unknown field is accepted, unlike a repeated known one, and the document keeps its last
// value, here 2.
TEST(Manifest, ReadsTheSingleEntryForm) {
  auto manifest = read_manifest(R"({
    "version": "v1.56.7",
    "notes": "Fixes",
    "pub_date": "2024-05-01T12:30:00Z",
    "url": "https://updates.example/NelvMusic.AppImage",
    "signature": "c2lnbmF0dXJl",
    "extra": 1, "extra": 2
  })");
  // The streamed part runs only when the assertion fails, so error() is not touched on a result
  // that holds a value.
  ASSERT_TRUE(manifest) << manifest.error().text();
  EXPECT_EQ(to_string(manifest->version), "1.56.7");
  EXPECT_EQ(manifest->notes, "Fixes");
  ASSERT_TRUE(manifest->pub_date);
  EXPECT_EQ(manifest->pub_date->year, 2024);
  // std::get throws if the variant holds the map instead, so this line also checks which form was
  // chosen. The parentheses around the expected entry keep the macro from splitting it at the
  // comma.
  EXPECT_EQ(std::get<PlatformEntry>(manifest->entries),
            (PlatformEntry{"https://updates.example/NelvMusic.AppImage", "c2lnbmF0dXJl"}));
  EXPECT_EQ(manifest->document["extra"], 2);
}

// `name` stands in for `version`, and null `notes` and `pub_date` count as absent. Once
// `platforms` is an object, the top-level `url` is not even checked for its type: the number 5
// would otherwise be an error.
TEST(Manifest, ReadsThePerPlatformFormAndIgnoresTopLevelEntry) {
  auto manifest = read_manifest(R"({
    "name": "1.57.0", "notes": null, "pub_date": null, "url": 5,
    "platforms": {
      "linux-x86_64": {"url": "https://u.example/a.AppImage", "signature": "YQ==", "x": 0},
      "windows-x86_64": {"url": "https://u.example/b.msi", "signature": "Yg=="}
    }
  })");
  ASSERT_TRUE(manifest) << manifest.error().text();
  EXPECT_EQ(to_string(manifest->version), "1.57.0");
  EXPECT_FALSE(manifest->notes);
  EXPECT_FALSE(manifest->pub_date);
  const auto& entries = std::get<PlatformEntries>(manifest->entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at("linux-x86_64").url, "https://u.example/a.AppImage");
  EXPECT_EQ(entries.at("windows-x86_64").signature, "Yg==");
}

// These bodies are valid JSON that breaks a manifest rule, so the kind is ManifestSyntax
// throughout and the text tells the cases apart.
TEST(Manifest, InvalidManifestsGiveTheirTexts) {
  struct Case {
    const char* body;
    const char* text;
  };
  // At the top level a null `url` or `signature` reads the same as a missing one, and null
  // `platforms` falls back to the single-entry form. Inside a platform entry the rules are
  // stricter: a missing field has another text, and null is a type error. `version` and `name`
  // fill the same field, so giving both is a duplicate. Offsets count from zero: in "2024-05-01
  // 12:30:00Z" the date takes 0 to 9, so the blank in place of `T` is at 10.
  const std::vector<Case> cases = {
      {R"({})", "missing field `version`"},
      {R"({"notes": "x", "url": "https://u.example/a", "signature": "s"})",
       "missing field `version`"},
      {R"({"version": "1.56.7"})", "the `url` field was not set on the updater response"},
      {R"({"version": "1.56.7", "url": null, "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version": "1.56.7", "url": "https://u.example/a"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.56.7", "platforms": null, "url": "https://u.example/a",
           "signature": null})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.56.7", "version": "1.56.8", "url": "https://u.example/a",
           "signature": "s"})",
       "duplicate field `version`"},
      {R"({"version": "1.56.7", "name": "1.56.8", "url": "https://u.example/a",
           "signature": "s"})",
       "duplicate field `version`"},
      {R"({"version": "1.56.7", "url": "https://u.example/a", "url": "https://u.example/b",
           "signature": "s"})",
       "duplicate field `url`"},
      {R"({"version": "1.56.7", "platforms": {"linux-x86_64": {"url": "https://u.example/a",
           "signature": "s", "signature": "t"}}})",
       "duplicate field `signature`"},
      {R"({"version": "1.56.7", "pub_date": "2024-05-01 12:30:00Z",
           "url": "https://u.example/a", "signature": "s"})",
       "invalid value for `pub_date`: expected 'T' between date and time at offset 10"},
      {R"({"version": "1.56", "url": "https://u.example/a", "signature": "s"})",
       "invalid value for `version`: missing '.' after the minor version number"},
      {R"({"version": "V1.56.7", "url": "https://u.example/a", "signature": "s"})",
       "invalid value for `version`: unexpected character 'V' in the major version number"},
      {R"({"version": 156, "url": "https://u.example/a", "signature": "s"})",
       "invalid type for `version`: number, expected a string"},
      {R"({"version": "1.56.7", "notes": 1, "url": "https://u.example/a", "signature": "s"})",
       "invalid type for `notes`: number, expected a string"},
      {R"({"version": "1.56.7", "platforms": []})",
       "invalid type for `platforms`: array, expected an object"},
      {R"({"version": "1.56.7", "platforms": {"linux-x86_64": "https://u.example/a"}})",
       "invalid type for `platforms.linux-x86_64`: string, expected an object"},
      {R"({"version": "1.56.7", "platforms": {"linux-x86_64": {"url": "https://u.example/a"}}})",
       "missing field `signature`"},
      {R"({"version": "1.56.7", "platforms": {"linux-x86_64": {"signature": "s"}}})",
       "missing field `url`"},
      {R"({"version": "1.56.7", "platforms": {"linux-x86_64": {"url": null, "signature": "s"}}})",
       "invalid type for `url`: null, expected a string"},
      {R"(["1.56.7"])", "invalid type for `manifest`: array, expected an object"},
  };
  for (const auto& c : cases) {
    auto manifest = read_manifest(c.body);
    // A body that is wrongly accepted ends the test here, because the lines below read error(),
    // which needs a failed result. The body is printed to identify the case.
    ASSERT_FALSE(manifest) << c.body;
    EXPECT_EQ(manifest.error().kind, UpdateErrorKind::ManifestSyntax) << c.body;
    EXPECT_EQ(manifest.error().text(), c.text) << c.body;
  }
}

// A path without scheme and host is refused in both forms, at the top level and inside
// `platforms`.
TEST(Manifest, PackageUrlsMustBeAbsolute) {
  for (const char* body : {
           R"({"version": "1.56.7", "url": "/NelvMusic.AppImage", "signature": "s"})",
           R"({"version": "1.56.7", "platforms": {"linux-x86_64": {"url": "not a url",
               "signature": "s"}}})",
       }) {
    auto manifest = read_manifest(body);
    ASSERT_FALSE(manifest) << body;
    EXPECT_EQ(manifest.error().kind, UpdateErrorKind::ManifestSyntax);
    // Only the start of the text is fixed here; what follows the colon is left open.
    EXPECT_TRUE(manifest.error().text().starts_with("invalid value for `url`: "))
        << manifest.error().text();
  }
}

// The raw string leaves the escape as six characters for the JSON reader to decode, so the body
// itself holds no NUL and reaches read_manifest whole.
TEST(Manifest, AUrlWithANulIsRefusedNotCutShort) {
  // "\u0000" decodes to a NUL: a C string of the URL would end before it.
  auto manifest = read_manifest(
      R"({"version": "1.56.7", "url": "https://u.example/a\u0000https://evil.example/b",
          "signature": "s"})");
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().kind, UpdateErrorKind::ManifestSyntax);
  EXPECT_EQ(manifest.error().text(), "invalid value for `url`: Malformed input to a URL function");
}

// A repeated platform key replaces the earlier entry, so the second URL, ending in `b`, is the one
// kept. Repeats of `url` or `version` inside unknown fields do not count as duplicates, since the
// duplicate rule covers only the manifest's own fields and those of a platform entry.
TEST(Manifest, DuplicatePlatformKeysAndUnknownFieldsAreNotErrors) {
  auto manifest = read_manifest(R"({"version": "1.56.7", "platforms": {
      "linux-x86_64": {"url": "https://u.example/a", "signature": "s"},
      "linux-x86_64": {"url": "https://u.example/b", "signature": "t"}},
      "other": {"url": 1, "url": 2}, "list": [{"version": 1, "version": 2}]})");
  ASSERT_TRUE(manifest) << manifest.error().text();
  EXPECT_EQ(std::get<PlatformEntries>(manifest->entries).at("linux-x86_64").url,
            "https://u.example/b");
}

// The bodies are an HTML page, an empty one, an object cut off before its brace, a byte that is
// not UTF-8, and two numbers too large for a double. The last shows that an overflow in one field,
// even one that would have the wrong type anyway, fails the whole body as Transport and not as a
// type error.
TEST(Manifest, BodyThatIsNotJsonIsATransportError) {
  // A number beyond a double's range is no JSON value the reader can give
  // (found by fuzzing: it once escaped as an exception).
  for (const char* body : {"<html>Not found</html>", "", "{\"version\": \"1.56.7\"", "\xff",
                           "9206E699999", "{\"version\": \"1.56.7\", \"notes\": -1e999}"}) {
    auto manifest = read_manifest(body);
    ASSERT_FALSE(manifest) << body;
    EXPECT_EQ(manifest.error().kind, UpdateErrorKind::Transport) << body;
    EXPECT_TRUE(manifest.error().text().starts_with("error decoding response body: "))
        << manifest.error().text();
  }
}

}  // namespace
}  // namespace nelv::update
