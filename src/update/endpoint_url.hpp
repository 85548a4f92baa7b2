#pragma once
// Filling the placeholders an endpoint URL may hold.

#include <string>
#include <string_view>

#include "shell/core/semver.hpp"
#include "update/bundle_kind.hpp"

namespace nelv::update {

struct SubstitutionValues {
  std::string current_version;  // percent-encoded
  std::string target;
  std::string arch;
  std::string bundle_type;
};

SubstitutionValues substitution_values(const SemVer& running, BundleKind kind);

// Encodes control characters, non-ASCII bytes and "+" as %XX (upper case), so
// that build metadata survives in a query.
std::string percent_encode_version(std::string_view version);

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, both
// in the form a URL parser leaves in a path (braces as %7B/%7D) and as written.
std::string substitute_endpoint(std::string_view url, const SubstitutionValues& values);

}  // namespace nelv::update
