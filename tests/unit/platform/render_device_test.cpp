/*
 * Checks that has_render_device tells from the entries of a directory whether a render node is
 * present. Each case fills a fresh temporary directory with named files and asks about it; one
 * further test asks about a directory that does not exist.
 */
#include "platform/logic/render_device.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/logic/temp_dir.hpp"

namespace nelv::platform {
namespace {

struct DriCase {
  const char* name;
  std::vector<const char*> entries;
  bool render_device;
};

// GoogleTest finds this overload through the type's namespace and shows the case's name in failure
// messages.
void PrintTo(const DriCase& c, std::ostream* out) { *out << c.name; }

class RenderDevice : public ::testing::TestWithParam<DriCase> {};

TEST_P(RenderDevice, IsFoundByItsRenderNode) {
  auto dri = TempDir::create(std::filesystem::temp_directory_path(), "dri-");
  ASSERT_TRUE(dri);
  // Plain one-byte files stand in for device nodes, so the answer can depend only on their names.
  // Each stream is a temporary that closes its file before the next entry is made.
  for (const char* entry : GetParam().entries) std::ofstream(dri->path() / entry).put('\0');
  EXPECT_EQ(has_render_device(dri->path()), GetParam().render_device);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderDevice,
                         ::testing::Values(DriCase{"Empty", {}, false},
                                           // A display controller alone (a virtual machine's
                                           // framebuffer) renders nothing.
                                           DriCase{"CardOnly", {"card0", "by-path"}, false},
                                           DriCase{"RenderNode", {"card0", "renderD128"}, true},
                                           DriCase{"SecondGpu", {"card1", "renderD129"}, true}));

TEST(RenderDevice, NoneWithoutTheDirectory) { EXPECT_FALSE(has_render_device("/nonexistent/dri")); }

}  // namespace
}  // namespace nelv::platform
