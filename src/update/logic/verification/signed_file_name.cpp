/*
 * Decides whether the file named in a trusted comment belongs to a given version. The comment is
 * cut at tabs to find the name, then each occurrence of the version in it is tested for a proper
 * border on both sides.
 */
#include "update/logic/verification/signed_file_name.hpp"

#include <string>

namespace nelv::update {
namespace {

constexpr std::string_view kFileField = "file:";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_a_token(std::string_view name, std::size_t at) {
  if (at == 0) return true;
  const char before = name[at - 1];
  // A "v" may precede the version if it starts a token itself: "app-v1.5.1" passes, "dev1.5.1"
  // does not.
  if (before == 'v' || before == 'V') return at == 1 || !is_alnum(name[at - 2]);
  return !is_alnum(before) && before != '.';
}

bool ends_a_token(std::string_view name, std::size_t end) {
  if (end == name.size()) return true;
  const char after = name[end];
  if (after == '.') return end + 1 == name.size() || !is_digit(name[end + 1]);
  return !is_alnum(after);
}

}  // namespace

std::optional<std::string_view> signed_file_name(std::string_view trusted_comment) {
  std::size_t at = 0;
  // `at` may equal the size after a trailing tab; the field is then empty and the loop ends.
  while (at <= trusted_comment.size()) {
    const std::size_t tab = trusted_comment.find('\t', at);
    const std::string_view field = trusted_comment.substr(
        at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
    if (field.starts_with(kFileField)) {
      std::string_view name = field.substr(kFileField.size());
      // Only the name counts, whatever directory the file was signed in.
      if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
      }
      return name;
    }
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  return std::nullopt;
}

bool file_name_carries_version(std::string_view file_name, std::string_view version) {
  // An empty version would be found in every name.
  if (version.empty()) return false;
  // A refused occurrence does not settle it: in "11.5.1-1.5.1" the match at 1 fails and the one at
  // 7 passes.
  for (std::size_t at = file_name.find(version); at != std::string_view::npos;
       at = file_name.find(version, at + 1)) {
    if (starts_a_token(file_name, at) && ends_a_token(file_name, at + version.size())) return true;
  }
  return false;
}

std::expected<void, UpdateError> check_signed_release(std::string_view trusted_comment,
                                                      std::string_view version) {
  const auto name = signed_file_name(trusted_comment);
  // An empty "file:" field still counts as a name, and is refused.
  if (!name || file_name_carries_version(*name, version)) return {};
  return std::unexpected(UpdateError{
      UpdateErrorKind::SignatureCheck,
      "The signed file " + std::string(*name) + " is not version " + std::string(version)});
}

}  // namespace nelv::update
