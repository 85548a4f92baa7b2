#include "update/running_bundle.hpp"

#include <algorithm>
#include <array>

#include "update/bundle_marker.hpp"

namespace nelv::update {
namespace {

constexpr std::array<char, kBundleMarkerSize> unstamped_marker() {
  std::array<char, kBundleMarkerSize> marker{};
  std::ranges::copy(kBundleMarkerPrefix, marker.begin());
  std::ranges::copy(kUnstampedLetters, marker.begin() + kBundleMarkerPrefix.size());
  return marker;
}

// Kept in the file even if nothing seemed to read it, so that the packaging
// step always finds it. Not const: the debugging information would otherwise
// record its value, and the packaging step would find a second copy.
[[gnu::used]] constinit std::array<char, kBundleMarkerSize> kMarker = unstamped_marker();

}  // namespace

BundleKind running_bundle_kind() {
  const char* marker = kMarker.data();
  // The letters are changed in the file after linking, so the compiler must
  // not fold the comparison with what it saw at build time.
  asm volatile("" : "+r"(marker));
  return bundle_kind_from_marker({marker, kMarker.size()});
}

}  // namespace nelv::update
