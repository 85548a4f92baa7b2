/*
 * Checks that one application identifier yields both the D-Bus name and the object path used for
 * the single instance, over a table of identifiers.
 */
#include "integration/logic/single_instance_names.hpp"

#include <gtest/gtest.h>

namespace nelv::integration {
namespace {

struct NamesCase {
  const char* identifier;
  const char* bus_name;
  const char* object_path;
};

// Makes GoogleTest print the identifier for a failing case.
void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.identifier; }

class SingleInstanceNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(SingleInstanceNamesTest, DerivesBusNameAndObjectPath) {
  const NamesCase& c = GetParam();
  const SingleInstanceNames names = single_instance_names(c.identifier);
  EXPECT_EQ(names.bus_name, c.bus_name);
  EXPECT_EQ(names.object_path, c.object_path);
}

// The bus name is the identifier plus a suffix. The path starts with a slash and turns dots into
// slashes and dashes into underscores, so a-b.c-d.desktop gives /a_b/c_d/desktop/SingleInstance.
// Two dashes in different parts show that each one is replaced, not just the first.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, SingleInstanceNamesTest,
    ::testing::Values(NamesCase{"a.b.desktop", "a.b.desktop.SingleInstance",
                                "/a/b/desktop/SingleInstance"},
                      NamesCase{"ru.nelvmusic.desktop", "ru.nelvmusic.desktop.SingleInstance",
                                "/ru/nelvmusic/desktop/SingleInstance"},
                      // Bus names may hold "-", object paths may not.
                      NamesCase{"ru.nelv-music.desktop", "ru.nelv-music.desktop.SingleInstance",
                                "/ru/nelv_music/desktop/SingleInstance"},
                      NamesCase{"a-b.c-d.desktop", "a-b.c-d.desktop.SingleInstance",
                                "/a_b/c_d/desktop/SingleInstance"}));

}  // namespace
}  // namespace nelv::integration
