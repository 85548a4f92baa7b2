/*
 * Parses, prints and orders semantic versions. The parser moves a view called `rest` over the
 * text: three numbers with their dots come off the front, then the remainder is divided at the
 * first '+' into pre-release and build identifiers. The first problem ends the parse with a
 * message naming the part at fault. Ordering relies on what parsing ensures, namely identifiers
 * that are not empty and are kept as text, so that numbers of any length can be compared.
 */
#include "core/semver.hpp"

#include <algorithm>
#include <compare>

namespace nelv::core {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The check for empty is needed because all_of holds for an empty range.
bool is_numeric(std::string_view id) { return !id.empty() && std::ranges::all_of(id, is_digit); }

std::string quoted(char c) { return std::string{'\'', c, '\''}; }

// Reads one of the three version numbers at the front of `rest`.
std::expected<std::uint64_t, std::string> take_number(std::string_view& rest,
                                                      std::string_view what) {
  std::size_t length = 0;
  while (length < rest.size() && is_digit(rest[length])) ++length;
  if (length == 0) {
    if (rest.empty()) {
      return std::unexpected("missing the " + std::string(what) + " version number");
    }
    return std::unexpected("unexpected character " + quoted(rest[0]) + " in the " +
                           std::string(what) + " version number");
  }
  // A lone "0" is valid; "01" is not.
  if (length > 1 && rest[0] == '0') {
    return std::unexpected("leading zero in the " + std::string(what) + " version number");
  }
  std::uint64_t value = 0;
  for (char c : rest.substr(0, length)) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before it can happen. With 1844674407370955161 read so far, a next digit
    // of 5 gives exactly UINT64_MAX and passes; for 6 the limit drops to 1844674407370955160 and
    // the number is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      return std::unexpected("the " + std::string(what) + " version number is too large");
    }
    value = value * 10 + digit;
  }
  // `rest` advances only on success, leaving the next character for take_dot or the suffix check.
  rest.remove_prefix(length);
  return value;
}

std::expected<void, std::string> take_dot(std::string_view& rest, std::string_view after) {
  if (rest.empty() || rest[0] != '.') {
    return std::unexpected(
        (rest.empty() ? "missing '.'" : "unexpected character " + quoted(rest[0])) + " after the " +
        std::string(after) + " version number");
  }
  rest.remove_prefix(1);
  return {};
}

// Splits `text` into dot-separated identifiers; pre-release numbers may not
// carry leading zeros, build identifiers may.
std::expected<std::vector<std::string>, std::string> split_identifiers(std::string_view text,
                                                                       std::string_view what,
                                                                       bool numbers_strict) {
  std::vector<std::string> ids;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view id = text.substr(0, dot);
    // Catches an empty text as well as a leading, doubled or trailing dot: after "a." the
    // remaining text is empty and the next round ends here.
    if (id.empty()) return std::unexpected("empty identifier in the " + std::string(what));
    if (const auto bad = std::ranges::find_if_not(id, is_identifier_char); bad != id.end()) {
      return std::unexpected("unexpected character " + quoted(*bad) + " in the " +
                             std::string(what));
    }
    if (numbers_strict && is_numeric(id) && id.size() > 1 && id[0] == '0') {
      return std::unexpected("leading zero in the numeric identifier \"" + std::string(id) +
                             "\" of the " + std::string(what));
    }
    ids.emplace_back(id);
    if (dot == std::string_view::npos) return ids;
    text.remove_prefix(dot + 1);
  }
}

// Zero becomes the empty string, which has the smallest size and so ranks below every other
// number.
std::string_view strip_leading_zeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

// Numeric identifiers compare by value and rank below alphanumeric ones, which
// compare by their ASCII text. Equal values written with different leading
// zeros (possible in build metadata only) fall back to the text.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    const std::string_view a_value = strip_leading_zeros(a);
    const std::string_view b_value = strip_leading_zeros(b);
    // Without leading zeros the longer number is the larger, and equal lengths compare correctly
    // as text. "10" beats "9" by size, and nothing is converted, so no length can overflow.
    if (auto c = a_value.size() <=> b_value.size(); std::is_neq(c)) return c;
    if (auto c = a_value <=> b_value; std::is_neq(c)) return c;
    // Keeps "007" and "7" apart, in line with operator==, which compares the identifiers as text.
    return a <=> b;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

// The first differing identifier decides. When one list is the beginning of the other, the longer
// ranks higher: "alpha" is below "alpha.1".
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifier(a[i], b[i]); std::is_neq(c)) return c;
  }
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    // An empty `out` marks the first identifier, which works because the parser admits no empty
    // ones.
    if (!out.empty()) out += '.';
    out += id;
  }
  return out;
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected("empty version string");
  std::string_view rest = text;
  SemVer version;
  auto major = take_number(rest, "major");
  if (!major) return std::unexpected(major.error());
  if (auto dot = take_dot(rest, "major"); !dot) return std::unexpected(dot.error());
  auto minor = take_number(rest, "minor");
  if (!minor) return std::unexpected(minor.error());
  if (auto dot = take_dot(rest, "minor"); !dot) return std::unexpected(dot.error());
  auto patch = take_number(rest, "patch");
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;

  if (!rest.empty() && rest[0] != '-' && rest[0] != '+') {
    return std::unexpected("unexpected character " + quoted(rest[0]) +
                           " after the patch version number");
  }
  // The first '+' starts the build metadata. A '-' after it belongs to the metadata, so
  // "1.0.0+a-b" has no pre-release; a second '+' is refused as an identifier character.
  const std::size_t plus = rest.find('+');
  if (rest.starts_with('-')) {
    // Takes what lies between '-' and '+': for "-rc.1+5" `plus` is 5, and 4 characters from index
    // 1 give "rc.1". Without a '+', npos runs to the end.
    auto ids = split_identifiers(rest.substr(1, plus == std::string_view::npos ? plus : plus - 1),
                                 "pre-release version", true);
    if (!ids) return std::unexpected(ids.error());
    version.pre_release = std::move(*ids);
  }
  if (plus != std::string_view::npos) {
    auto ids = split_identifiers(rest.substr(plus + 1), "build metadata", false);
    if (!ids) return std::unexpected(ids.error());
    version.build = std::move(*ids);
  }
  return version;
}

// Drops any number of leading "v" letters. A text of nothing else becomes empty and gets
// parse_semver's error for an empty version.
std::expected<SemVer, std::string> parse_release_version(std::string_view text) {
  const std::size_t first = text.find_first_not_of('v');
  return parse_semver(first == std::string_view::npos ? std::string_view{} : text.substr(first));
}

// Gives back the exact text parse_semver accepted, since the three numbers cannot have had leading
// zeros and identifiers are stored as written.
std::string to_string(const SemVer& version) {
  std::string out = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
                    std::to_string(version.patch);
  if (!version.pre_release.empty()) out += '-' + join(version.pre_release);
  if (!version.build.empty()) out += '+' + join(version.build);
  return out;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; std::is_neq(c)) return c;
  if (auto c = a.minor <=> b.minor; std::is_neq(c)) return c;
  if (auto c = a.patch <=> b.patch; std::is_neq(c)) return c;
  // A pre-release ranks below the same version without one.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    // This must be settled before the lists are compared, because compare_identifiers ranks an
    // empty list lowest, while 1.0.0 has to rank above 1.0.0-rc.1.
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  return compare_identifiers(a.pre_release, b.pre_release);
}

// Build metadata counts only when precedence ties: 1.0.0 is below 1.0.0+1, yet 1.0.1 is above
// both.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = compare_precedence(a, b); std::is_neq(c)) return c;
  // Without build metadata a version ranks lowest; an empty list does that.
  return compare_identifiers(a.build, b.build);
}

}  // namespace nelv::core
