#pragma once
// The keys under which a release manifest lists the package for this build.

#include <string>
#include <string_view>
#include <vector>

#include "update/bundle_kind.hpp"

namespace nelv::update {

inline constexpr std::string_view kTargetWord = "linux";
inline constexpr std::string_view kArchWord = "x86_64";

// Most specific first: "linux-x86_64-<kind>" when the kind is known, then
// "linux-x86_64", which serves every kind.
std::vector<std::string> platform_keys(BundleKind kind);

}  // namespace nelv::update
