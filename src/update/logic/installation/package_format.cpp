#include "update/logic/installation/package_format.hpp"

#include <algorithm>
#include <array>

namespace nelv::update {
namespace {

bool starts_with(std::span<const unsigned char> bytes, std::span<const unsigned char> magic,
                 std::size_t minimum_size) {
  return bytes.size() >= minimum_size && std::ranges::equal(bytes.first(magic.size()), magic);
}

// "!<arch>\ndebian-binary"
constexpr std::array<unsigned char, 21> kDebMagic = {0x21, 0x3C, 0x61, 0x72, 0x63, 0x68, 0x3E,
                                                     0x0A, 0x64, 0x65, 0x62, 0x69, 0x61, 0x6E,
                                                     0x2D, 0x62, 0x69, 0x6E, 0x61, 0x72, 0x79};
constexpr std::array<unsigned char, 4> kRpmMagic = {0xED, 0xAB, 0xEE, 0xDB};
constexpr std::array<unsigned char, 3> kGzipMagic = {0x1F, 0x8B, 0x08};

}  // namespace

bool is_deb_package(std::span<const unsigned char> bytes) {
  return starts_with(bytes, kDebMagic, kDebMagic.size());
}

bool is_rpm_package(std::span<const unsigned char> bytes) {
  return starts_with(bytes, kRpmMagic, 97);
}

bool is_gzip_stream(std::span<const unsigned char> bytes) {
  return starts_with(bytes, kGzipMagic, kGzipMagic.size());
}

std::optional<PackageTool> package_tool(BundleKind kind) {
  const auto* attributes = bundle_attributes(kind);
  if (!attributes || !attributes->package_system) return std::nullopt;
  const PackageSystem& system = *attributes->package_system;
  return PackageTool{system.tool, system.option, system.extension,
                     kind == BundleKind::Deb ? is_deb_package : is_rpm_package};
}

}  // namespace nelv::update
