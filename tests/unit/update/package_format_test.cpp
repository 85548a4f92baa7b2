/*
 * Checks how package formats are told apart by their leading bytes, and which install tool belongs
 * to which bundle kind. Real packages are loaded as test data, then cut or altered to find the
 * exact point where recognition stops. The two halves meet in the tool's accepts function, which
 * must take its own format and refuse the other.
 */
#include "update/logic/installation/package_format.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nelv::update {
namespace {

using Bytes = std::vector<unsigned char>;

// Packages built with dpkg-deb, rpmbuild and tar (see data/update/README).
Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(NELV_TEST_DATA_DIR) + "/update/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// `size` must not exceed the length of the data, as the end iterator is not checked.
Bytes prefix(const Bytes& bytes, std::size_t size) { return {bytes.begin(), bytes.begin() + size}; }

TEST(PackageFormat, RecognisesPackagesByTheirFirstBytes) {
  const Bytes deb = fixture("fixture.deb");
  const Bytes rpm = fixture("fixture.rpm");
  const Bytes tar_gz = fixture("fixture.tar.gz");
  const Bytes appimage = fixture("payload.bin");
  Bytes other_ar = deb;
  other_ar[8] = 'x';  // an ar archive whose first member is not debian-binary
  Bytes deflate_less_gzip = tar_gz;
  // The third byte of a gzip header names the compression method, where 8 is deflate; 7 must be
  // refused.
  deflate_less_gzip[2] = 0x07;

  struct Case {
    const char* name;
    Bytes bytes;
    bool deb, rpm, gzip;
  };
  // The deb limit is the 8-byte ar magic plus the 13 letters of "debian-binary", 21 in all, so 20
  // bytes are too few. An RPM lead is 96 bytes, and a file that ends there is refused.
  for (const Case& c : std::vector<Case>{
           {"deb", deb, true, false, false},
           {"deb cut to its 21-byte signature", prefix(deb, 21), true, false, false},
           {"deb cut to 20 bytes", prefix(deb, 20), false, false, false},
           {"other ar archive", other_ar, false, false, false},
           {"rpm", rpm, false, true, false},
           {"rpm cut to 97 bytes", prefix(rpm, 97), false, true, false},
           {"rpm cut to 96 bytes", prefix(rpm, 96), false, false, false},
           {"gzip tar", tar_gz, false, false, true},
           {"gzip header only", prefix(tar_gz, 3), false, false, true},
           {"gzip without deflate", deflate_less_gzip, false, false, false},
           {"plain bytes", appimage, false, false, false},
           {"empty", {}, false, false, false},
       }) {
    // All three checks run on every row, so a format recognised by a second check fails as well.
    EXPECT_EQ(is_deb_package(c.bytes), c.deb) << c.name;
    EXPECT_EQ(is_rpm_package(c.bytes), c.rpm) << c.name;
    EXPECT_EQ(is_gzip_stream(c.bytes), c.gzip) << c.name;
  }
}

TEST(PackageFormat, ToolPerKind) {
  const auto deb = package_tool(BundleKind::Deb);
  ASSERT_TRUE(deb);
  EXPECT_EQ(deb->tool, "dpkg");
  EXPECT_EQ(deb->option, "-i");
  EXPECT_EQ(deb->extension, "deb");
  EXPECT_TRUE(deb->accepts(fixture("fixture.deb")));
  EXPECT_FALSE(deb->accepts(fixture("fixture.rpm")));

  const auto rpm = package_tool(BundleKind::Rpm);
  ASSERT_TRUE(rpm);
  EXPECT_EQ(rpm->tool, "rpm");
  EXPECT_EQ(rpm->option, "-U");
  EXPECT_EQ(rpm->extension, "rpm");
  EXPECT_TRUE(rpm->accepts(fixture("fixture.rpm")));
  EXPECT_FALSE(rpm->accepts(fixture("fixture.deb")));

  // An AppImage and an unknown bundle have no package tool, so the result must be tested before it
  // is dereferenced.
  EXPECT_FALSE(package_tool(BundleKind::AppImage));
  EXPECT_FALSE(package_tool(BundleKind::Unknown));
}

}  // namespace
}  // namespace nelv::update
