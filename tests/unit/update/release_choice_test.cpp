/*
 * Checks the decision whether a manifest offers an update and which package entry to take for the
 * running bundle kind. choose_release has three outcomes: an error, success without an entry when
 * the release is not newer, and success with the chosen entry. The tests cover its two parts,
 * is_newer_release and platform_keys, alone first and then joined.
 */
#include "update/logic/channel/release_choice.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nelv::update {
namespace {

// value() throws on a text that does not parse, so a typing error in a table fails the test at
// once.
core::SemVer version(const char* text) { return core::parse_release_version(text).value(); }

TEST(ReleaseChoice, NewerMeansGreaterWithBuildMetadataAsTieBreak) {
  struct Case {
    const char* release;
    const char* running;
    bool newer;
  };
  // Numeric parts compare as numbers, so rc.2 is below rc.10 and build.10 above build.9, the
  // reverse of text order. A pre-release is below its own final version but above an earlier one.
  // Semantic Versioning gives build metadata no rank; here it decides between otherwise equal
  // versions, and having some beats having none.
  for (const Case& c : std::vector<Case>{
           {"1.56.6", "1.56.6", false},
           {"v1.56.7", "1.56.6", true},
           {"1.56.7-beta.1", "1.56.6", true},
           {"1.57.0", "1.57.0-rc.1", true},
           {"1.57.0-rc.1", "1.57.0", false},
           {"1.57.0-rc.2", "1.57.0-rc.10", false},
           {"1.56.5", "1.56.6", false},
           {"1.56.10", "1.56.9", true},
           {"1.56.6+build.2", "1.56.6", true},
           {"1.56.6", "1.56.6+build.2", false},
           {"1.56.6+build.10", "1.56.6+build.9", true},
           {"1.56.6+build.2", "1.56.6+build.2", false},
       }) {
    EXPECT_EQ(is_newer_release(version(c.release), version(c.running)), c.newer)
        << c.release << " vs running " << c.running;
  }
}

// The order of the keys is the order of preference: the kind's own key, then the general one. An
// unknown kind has only the general key.
TEST(ReleaseChoice, PlatformKeysPerBundleKind) {
  using Keys = std::vector<std::string>;
  EXPECT_EQ(platform_keys(BundleKind::AppImage), (Keys{"linux-x86_64-appimage", "linux-x86_64"}));
  EXPECT_EQ(platform_keys(BundleKind::Deb), (Keys{"linux-x86_64-deb", "linux-x86_64"}));
  EXPECT_EQ(platform_keys(BundleKind::Rpm), (Keys{"linux-x86_64-rpm", "linux-x86_64"}));
  EXPECT_EQ(platform_keys(BundleKind::Unknown), (Keys{"linux-x86_64"}));
}

ReleaseManifest manifest_with(const char* release, PlatformEntries entries) {
  return {version(release), {}, {}, std::move(entries), {}};
}

TEST(ReleaseChoice, ChoosesTheFirstKeyPresent) {
  const PlatformEntry generic{"https://u.example/generic", "g"};
  const PlatformEntry appimage{"https://u.example/appimage", "a"};
  const PlatformEntry deb{"https://u.example/deb", "d"};
  struct Case {
    PlatformEntries entries;
    BundleKind kind;
    PlatformEntry chosen;
  };
  // The order of entries in the manifest does not matter, only that of the keys. A Deb install
  // offered just a general and an AppImage entry takes the general one, never another kind's.
  for (const Case& c : std::vector<Case>{
           {{{"linux-x86_64", generic}}, BundleKind::AppImage, generic},
           {{{"linux-x86_64", generic}, {"linux-x86_64-appimage", appimage}},
            BundleKind::AppImage,
            appimage},
           {{{"linux-x86_64", generic}, {"linux-x86_64-appimage", appimage}},
            BundleKind::Deb,
            generic},
           {{{"linux-x86_64-deb", deb}, {"linux-x86_64", generic}}, BundleKind::Deb, deb},
           {{{"linux-x86_64", generic}, {"linux-x86_64-deb", deb}}, BundleKind::Unknown, generic},
       }) {
    auto chosen = choose_release(manifest_with("1.56.7", c.entries), version("1.56.6"), c.kind);
    ASSERT_TRUE(chosen) << chosen.error().text();
    // The result is wrapped twice: the line above rules out an error, this one an empty optional,
    // and only then may it be dereferenced twice.
    ASSERT_TRUE(*chosen);
    EXPECT_EQ(**chosen, c.chosen) << bundle_word(c.kind);
  }
}

// The single-entry form names no platform, so no key is looked up and even an unknown kind gets
// the entry.
TEST(ReleaseChoice, SingleEntryServesEveryKind) {
  const PlatformEntry only{"https://u.example/p", "s"};
  for (BundleKind kind :
       {BundleKind::AppImage, BundleKind::Deb, BundleKind::Rpm, BundleKind::Unknown}) {
    ReleaseManifest manifest{version("1.56.7"), {}, {}, only, {}};
    auto chosen = choose_release(manifest, version("1.56.6"), kind);
    ASSERT_TRUE(chosen && *chosen);
    EXPECT_EQ(**chosen, only);
  }
}

// The version is what decides first: the same unusable entries give an error for 1.56.7 but plain
// success without an entry for 1.56.6, the version already running. The error text lists the keys
// in the order they were tried.
TEST(ReleaseChoice, NoEntryForThisPlatformOnlyMattersWhenNewer) {
  const PlatformEntries others = {{"windows-x86_64", {"https://u.example/w", "w"}},
                                  {"darwin-aarch64", {"https://u.example/m", "m"}}};
  auto missing =
      choose_release(manifest_with("1.56.7", others), version("1.56.6"), BundleKind::AppImage);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, UpdateErrorKind::PlatformsMissing);
  EXPECT_EQ(missing.error().text(),
            "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were "
            "found in the response `platforms` object");

  auto same =
      choose_release(manifest_with("1.56.6", others), version("1.56.6"), BundleKind::AppImage);
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
}

}  // namespace
}  // namespace nelv::update
