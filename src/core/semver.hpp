#pragma once
// Semantic versions (semver.org 2.0.0): strict parsing, text form and ordering.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nelv::core {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after '-'
  std::vector<std::string> build;        // dot-separated identifiers after '+'

  // The full order: precedence first, then build metadata as the tie-break,
  // so that two versions compare equal only when their texts are equal.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) = default;
};

// Parses exactly the grammar of Semantic Versioning 2.0.0: no leading "v", no
// surrounding blanks, no leading zeros in numeric parts, non-empty identifiers.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

// Release manifests may write a version with leading lowercase "v" letters
// ("v1.56.7"); they are dropped before the strict parse.
std::expected<SemVer, std::string> parse_release_version(std::string_view text);

std::string to_string(const SemVer& version);

// Precedence as semver.org defines it: build metadata does not take part.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace nelv::core
