/*
 * Checks how a command call is allowed or refused from a PermissionSet of grants and refusals. The
 * central function, resolve_access, takes a key, a window, a webview and an origin and returns the
 * grants that apply; an empty result means the call is refused. The remaining tests cover what
 * surrounds that decision: classify_origin sorts an address into local or remote, glob_match
 * compares a name with a pattern, and refusal_text words the refusal.
 */
#include "platform/logic/permissions.hpp"

#include <gtest/gtest.h>

namespace nelv::platform {
namespace {

const Origin kLocal{Origin::Kind::local, "app://localhost/splash.html"};
const Origin kRemote{Origin::Kind::remote, "https://music.example/"};

// Builds a grant for local pages, with no addresses listed. An empty window or webview list
// matches nothing rather than everything, so a grant made with one list applies through that list
// alone.
Grant local_grant(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
  return {std::move(windows), std::move(webviews), {ExecutionContext::Kind::local, {}}};
}

// Grants of the shape the shell carries: window `main`, local pages only.
PermissionSet main_window_set() {
  PermissionSet set;
  for (const char* key : {"plugin:window|title", "plugin:app|version", "plugin:event|listen"})
    set.granted.emplace(key, std::vector{local_grant({"main"})});
  return set;
}

TEST(ResolveAccess, GrantsOnlyLocalPagesOfTheMainWindow) {
  const PermissionSet set = main_window_set();
  const struct {
    const char* key;
    const char* window;
    // A reference, bound to kLocal or kRemote; both have static storage and outlive the table.
    const Origin& origin;
    bool allowed;
  } cases[] = {
      {"plugin:window|title", "main", kLocal, true},
      {"plugin:app|version", "main", kLocal, true},
      {"plugin:window|title", "main", kRemote, false},   // the service site
      {"plugin:window|close", "main", kRemote, false},   // a core command not granted
      {"plugin:window|title", "splash", kLocal, false},  // only `main` matches
      {"plugin:window|title", "mini-player", kLocal, false},
      {"plugin:window|title", "main-2", kLocal, false},                  // no prefix match
      {"plugin:window-state|save_window_state", "main", kLocal, false},  // a service's command
      {"plugin:Window|title", "main", kLocal, false},  // keys compare byte for byte
      {"plugin:window|TITLE", "main", kLocal, false},
      {"plugin:window|title ", "main", kLocal, false},
      {"", "main", kLocal, false},
      {"plugin:nothing|here", "main", kLocal, false},
  };
  for (const auto& c : cases) {
    // The window's name also serves as the webview's. The grants here have no webview patterns, so
    // the window name decides.
    const auto grants = resolve_access(set, c.key, c.window, c.window, c.origin);
    EXPECT_EQ(!grants.empty(), c.allowed)
        << c.key << " in " << c.window << " from " << c.origin.url;
  }
}

TEST(ResolveAccess, MatchesWebViewPatternsFirstThenWindowPatterns) {
  PermissionSet set;
  // Three grants, told apart by what they match: the first by webview pattern only, the second by
  // window only, and the third by names that none of the calls below use.
  set.granted.emplace("k", std::vector{local_grant({}, {"player-*"}), local_grant({"main"}),
                                       local_grant({"other"}, {"nothing"})});
  EXPECT_EQ(resolve_access(set, "k", "any", "player-1", kLocal).size(), 1u);
  EXPECT_EQ(resolve_access(set, "k", "main", "main", kLocal).size(), 1u);
  // The window `main` matches the second grant and the webview `player-2` matches `player-*` in
  // the first. Each grant appears once, ordered by its place in the set and not by which kind of
  // pattern matched.
  const auto both = resolve_access(set, "k", "main", "player-2", kLocal);
  ASSERT_EQ(both.size(), 2u);  // in stored order
  // The result holds pointers to the grants inside the set, not copies, so it must not be used
  // after the set is changed or destroyed.
  EXPECT_EQ(both[0], &set.granted.at("k")[0]);
  EXPECT_EQ(both[1], &set.granted.at("k")[1]);
  // `other-window` is not covered by the plain pattern `other`: without a star the whole name has
  // to match.
  EXPECT_TRUE(resolve_access(set, "k", "other-window", "other-webview", kLocal).empty());
}

TEST(ResolveAccess, RemoteGrantsCoverOnlyTheirAddressesAndNeverLocalPages) {
  PermissionSet set;
  set.granted.emplace(
      "k", std::vector{
               Grant{{"main"}, {}, {ExecutionContext::Kind::remote, {"https://music.example/*"}}}});
  EXPECT_EQ(resolve_access(set, "k", "main", "main", kRemote).size(), 1u);
  EXPECT_TRUE(
      resolve_access(set, "k", "main", "main", {Origin::Kind::remote, "https://evil.example/"})
          .empty());
  EXPECT_TRUE(resolve_access(set, "k", "main", "main", kLocal).empty());
}

TEST(ResolveAccess, RefusedKeysWinOverGrants) {
  PermissionSet set = main_window_set();
  // The refusal carries an empty list of grants, so the key's presence alone is enough to block
  // it. The other key of the same set stays granted.
  set.refused.emplace("plugin:window|title", std::vector<Grant>{});
  EXPECT_TRUE(resolve_access(set, "plugin:window|title", "main", "main", kLocal).empty());
  EXPECT_FALSE(resolve_access(set, "plugin:app|version", "main", "main", kLocal).empty());
}

TEST(ClassifyOrigin, IsLocalExactlyForTheAssetScheme) {
  const struct {
    const char* url;
    Origin::Kind kind;
  } cases[] = {
      {"app://localhost/splash.html", Origin::Kind::local},
      {"APP://localhost/index.html", Origin::Kind::local},  // schemes ignore case
      {"https://127.0.0.1:47811/", Origin::Kind::remote},
      {"http://app/", Origin::Kind::remote},
      {"apps://localhost/", Origin::Kind::remote},
      {"https://x/?app://localhost/", Origin::Kind::remote},
      {"about:blank", Origin::Kind::remote},
      {"", Origin::Kind::remote},
  };
  for (const auto& c : cases) {
    const Origin origin = classify_origin(c.url, "app");
    EXPECT_EQ(origin.kind, c.kind) << c.url;
    EXPECT_EQ(origin.url, c.url);
  }
}

TEST(GlobMatch, StarsAndQuestionMarks) {
  // A star may match nothing, a question mark stands for exactly one character, and the pattern
  // must use up the whole text. For `a*b*c` on `aXbYbZc` the second star has to stretch over `YbZ`
  // or `Z` to reach the final `c`; without that `c` the match fails.
  const struct {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mai", false},
      {"*", "", true},
      {"*", "anything", true},
      {"m*n", "main", true},
      {"m*n", "mains", false},
      {"?ain", "main", true},
      {"?ain", "ain", false},
      {"*-player", "mini-player", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"", "", true},
      {"", "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(RefusalText, NamesTheKey) {
  EXPECT_EQ(refusal_text("plugin:window|title"), "Command plugin:window|title not allowed by ACL");
}

}  // namespace
}  // namespace nelv::platform
