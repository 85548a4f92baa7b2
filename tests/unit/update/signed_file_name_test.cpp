#include "update/logic/verification/signed_file_name.hpp"

#include <gtest/gtest.h>

namespace nelv::update {
namespace {

TEST(SignedFileName, IsTheFileFieldOfTheTrustedComment) {
  // Fields are separated by tabs, and directories are dropped from the name. An empty file field
  // gives an empty name, which differs from having no field at all. "profile:x" does not count, as
  // the key must match from the start of its field.
  EXPECT_EQ(signed_file_name("timestamp:1718000000\tfile:NelvMusic_1.56.7_amd64.deb\thashed"),
            "NelvMusic_1.56.7_amd64.deb");
  EXPECT_EQ(signed_file_name("timestamp:1718000000\tfile:/home/r/out/NelvMusic.AppImage"),
            "NelvMusic.AppImage");
  EXPECT_EQ(signed_file_name("file:"), "");
  EXPECT_EQ(signed_file_name("test release"), std::nullopt);
  EXPECT_EQ(signed_file_name("timestamp:1\tprofile:x"), std::nullopt);
  EXPECT_EQ(signed_file_name(""), std::nullopt);
}

TEST(SignedFileName, MustCarryTheOfferedVersionAsAWhole) {
  struct Case {
    const char* name;
    const char* version;
    bool carries;
  };
  // What surrounds the match decides. A further digit on either side, as in 1.56.70 or 11.56.7,
  // makes another version, and so does a further numeric part, as in 1.56.7.1. A dot before
  // letters, as in 1.56.7.AppImage, is fine. A leading v is allowed, but x is not.
  for (const Case& c : {
           // The names the release process signs.
           Case{"NelvMusic_1.56.7_amd64.deb", "1.56.7", true},
           Case{"NelvMusic-1.56.7-1.x86_64.rpm", "1.56.7", true},
           Case{"NelvMusic-1.56.7-x86_64.AppImage", "1.56.7", true},
           Case{"NelvMusic-1.56.7.AppImage.tar.gz", "1.56.7", true},
           Case{"NelvMusic-v1.56.7.AppImage", "1.56.7", true},
           Case{"1.56.7", "1.56.7", true},
           Case{"NelvMusic_2.0.0-beta.1_amd64.deb", "2.0.0-beta.1", true},
           // An older release, or one whose number only contains the offered one.
           Case{"NelvMusic_1.56.6_amd64.deb", "1.56.7", false},
           Case{"NelvMusic_1.56.70_amd64.deb", "1.56.7", false},
           Case{"NelvMusic_11.56.7_amd64.deb", "1.56.7", false},
           Case{"NelvMusic_1.56.7.1_amd64.deb", "1.56.7", false},
           Case{"NelvMusic_0.1.56.7_amd64.deb", "1.56.7", false},
           Case{"NelvMusic_x1.56.7_amd64.deb", "1.56.7", false},
           Case{"NelvMusic_2.0.0-beta.10_amd64.deb", "2.0.0-beta.1", false},
           Case{"NelvMusic.AppImage", "1.56.7", false},
           Case{"", "1.56.7", false},
       }) {
    SCOPED_TRACE(testing::Message() << c.name << " for " << c.version);
    EXPECT_EQ(file_name_carries_version(c.name, c.version), c.carries);
  }
}

TEST(SignedFileName, OnlyAFileFieldCanRefuseARelease) {
  // Without a file field there is no name to compare, so the version plays no part in the result.
  EXPECT_TRUE(check_signed_release("test release", "1.56.7"));
  EXPECT_TRUE(check_signed_release("timestamp:1\tfile:NelvMusic_1.56.7_amd64.deb", "1.56.7"));
  const auto older = check_signed_release("timestamp:1\tfile:NelvMusic_1.56.6_amd64.deb", "1.56.7");
  ASSERT_FALSE(older);
  EXPECT_EQ(older.error().kind, UpdateErrorKind::SignatureCheck);
  EXPECT_EQ(older.error().text(),
            "The signed file NelvMusic_1.56.6_amd64.deb is not version 1.56.7");
}

}  // namespace
}  // namespace nelv::update
