#include "core/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nelv::core {
namespace {

TEST(SemVerParse, AcceptsTheGrammarAndKeepsItsText) {
  for (const char* text : {"0.0.0", "1.56.6", "1.56.7-beta.1", "1.57.0-rc.1", "1.0.0-0.3.7",
                           "1.0.0-x-y-z.--", "1.0.0-alpha+001", "1.0.0+20130313144700",
                           "1.0.0-beta+exp.sha.5114f85", "18446744073709551615.0.0"}) {
    auto v = parse_semver(text);
    ASSERT_TRUE(v) << text << ": " << v.error();
    EXPECT_EQ(to_string(*v), text);
  }
  auto v = parse_semver("1.57.0-rc.1+build.007");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 57u);
  EXPECT_EQ(v->patch, 0u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "007"}));
}

TEST(SemVerParse, RejectsWhatTheGrammarForbids) {
  for (const char* text : {"",          "1",          "1.2",
                           "1.2.3.4",   "01.2.3",     "1.02.3",
                           "1.2.03",    "1.2.3-01",   "1.2.3-",
                           "1.2.3+",    "1.2.3-a..b", "1.2.3+a..b",
                           "1.2.3-a_b", "1.2.3+a+b",  " 1.2.3",
                           "1.2.3 ",    "v1.2.3",     "V1.2.3",
                           "1.2.-3",    "1.2.3-é",    "18446744073709551616.0.0",
                           "1.2.3-+x"}) {
    auto v = parse_semver(text);
    EXPECT_FALSE(v) << '"' << text << "\" parsed as " << to_string(*v);
    if (!v) {
      EXPECT_FALSE(v.error().empty());
    }
  }
}

TEST(SemVerParse, ErrorTextsNameTheFault) {
  EXPECT_EQ(parse_semver("1.2").error(), "missing '.' after the minor version number");
  EXPECT_EQ(parse_semver("1.02.3").error(), "leading zero in the minor version number");
  EXPECT_EQ(parse_semver("1.2.3-a..b").error(), "empty identifier in the pre-release version");
  EXPECT_EQ(parse_semver("1.2.3x").error(),
            "unexpected character 'x' after the patch version number");
}

TEST(SemVerParse, ReleaseVersionDropsLeadingLowercaseV) {
  struct Case {
    const char* text;
    const char* normalised;  // nullptr: rejected
  };
  for (const Case& c : std::vector<Case>{{"v1.56.7", "1.56.7"},
                                         {"vv1.56.7", "1.56.7"},
                                         {"1.56.7", "1.56.7"},
                                         {"v1.57.0-rc.1+b.2", "1.57.0-rc.1+b.2"},
                                         {"V1.56.7", nullptr},
                                         {"v", nullptr},
                                         {"v 1.56.7", nullptr},
                                         {"1.56.7v", nullptr}}) {
    auto v = parse_release_version(c.text);
    if (c.normalised) {
      ASSERT_TRUE(v) << c.text << ": " << v.error();
      EXPECT_EQ(to_string(*v), c.normalised);
    } else {
      EXPECT_FALSE(v) << c.text;
    }
  }
}

SemVer sv(const char* text) { return parse_semver(text).value(); }

TEST(SemVerOrder, PrecedenceFollowsTheStandard) {
  // Each version ranks strictly below the next (the standard's own example
  // chain, then the cases the update check meets).
  const std::vector<const char*> ascending = {"1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",    "1.0.0-beta.2",  "1.0.0-beta.11",
                                              "1.0.0-rc.1",    "1.0.0",         "1.56.6",
                                              "1.56.7-beta.1", "1.56.7",        "1.57.0-rc.1",
                                              "1.57.0",        "1.100.0",       "2.0.0",
                                              "10.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_TRUE(compare_precedence(sv(ascending[i]), sv(ascending[i + 1])) < 0)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_LT(sv(ascending[i]), sv(ascending[i + 1]));
    EXPECT_GT(sv(ascending[i + 1]), sv(ascending[i]));
  }
  EXPECT_EQ(sv("1.56.6"), sv("1.56.6"));
  EXPECT_TRUE(compare_precedence(sv("1.0.0-1"), sv("1.0.0-1")) == 0);
}

TEST(SemVerOrder, BuildMetadataOnlyBreaksTies) {
  // Precedence ignores build metadata entirely.
  EXPECT_TRUE(compare_precedence(sv("1.56.6+build.2"), sv("1.56.6")) == 0);
  EXPECT_LT(sv("1.56.6+zzz"), sv("1.56.7"));
  EXPECT_GT(sv("1.56.6-rc.1+zzz"), sv("1.56.6-rc.0+zzz"));
  // Among equal precedence: none lowest, then identifier by identifier.
  const std::vector<const char*> ascending = {"1.56.6",    "1.56.6+2",    "1.56.6+010",
                                              "1.56.6+10", "1.56.6+10.a", "1.56.6+a",
                                              "1.56.6+b",  "1.56.6+b.1"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(sv(ascending[i]), sv(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
  }
  EXPECT_NE(sv("1.56.6+10"), sv("1.56.6+010"));
}

}  // namespace
}  // namespace nelv::core
