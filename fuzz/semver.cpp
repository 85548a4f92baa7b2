// Semantic versions: a version is accepted only in its one written form, and
// the order is a total order. Two versions are given separated by a newline.

#include "core/semver.hpp"

#include "check.hpp"

using namespace nelv;
using namespace nelv::core;

namespace {

// Puts the text through both parsers but returns only the strict result, so the release form is
// checked here and not compared later.
std::expected<SemVer, std::string> read(std::string_view text) {
  auto version = parse_semver(text);
  if (!version) {
    fuzz::check(!version.error().empty(), "a refused version says why");
  } else {
    fuzz::check(to_string(*version) == text, "an accepted version is written as it was read");
  }
  auto release = parse_release_version(text);
  if (release) {
    // All leading v's are dropped before comparing: "vv1.2.3" must be written back as "1.2.3".
    std::string_view rest = text;
    while (rest.starts_with('v')) rest.remove_prefix(1);
    fuzz::check(to_string(*release) == rest, "a release version is its text without leading v");
  } else {
    fuzz::check(!release.error().empty(), "a refused release version says why");
  }
  return version;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::size_t newline = input.find('\n');
  // Without a newline the whole input is one version. With one, the second text is read even when
  // the first was refused.
  const auto a = read(input.substr(0, newline));
  if (newline == std::string_view::npos) return 0;
  const auto b = read(input.substr(newline + 1));
  if (!a || !b) return 0;
  const auto order = *a <=> *b;
  // Comparing 0 with an ordering reverses it: less becomes greater.
  fuzz::check((*b <=> *a) == (0 <=> order), "the order is antisymmetric");
  fuzz::check((order == 0) == (*a == *b), "only equal versions compare equal");
  // 1.0.0+a and 1.0.0+b have equal precedence yet differ in the full order; any other disagreement
  // fails.
  const auto precedence = compare_precedence(*a, *b);
  fuzz::check(precedence == 0 || precedence == order, "build metadata only breaks ties");
  return 0;
}
