/*
 * Turns the running version and the bundle kind into text values and writes them over the
 * placeholders of an endpoint URL; only the version is percent-encoded, the other values go in as
 * they are.
 */
#include "update/endpoint_url.hpp"

#include <array>
#include <utility>

#include "update/platform_keys.hpp"

namespace nelv::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a value that contains the placeholder itself
  // cannot loop forever.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

SubstitutionValues substitution_values(const SemVer& running, BundleKind kind) {
  return {percent_encode_version(to_string(running)), std::string(kTargetWord),
          std::string(kArchWord), std::string(bundle_word(kind))};
}

std::string percent_encode_version(std::string_view version) {
  std::string out;
  out.reserve(version.size());
  for (char c : version) {
    const auto byte = static_cast<unsigned char>(c);
    // Version 1.4.0+7 becomes 1.4.0%2B7; a bare "+" in a query is commonly read as a space.
    if (byte < 0x20 || byte >= 0x7F || c == '+') {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += {'%', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      out += c;
    }
  }
  return out;
}

std::string substitute_endpoint(std::string_view url, const SubstitutionValues& values) {
  const std::array<std::pair<std::string_view, const std::string*>, 4> names{{
      {"current_version", &values.current_version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type},
  }};
  std::string out(url);
  for (const auto& [name, value] : names) {
    // Only upper-case hex is matched: %7b%7btarget%7d%7d stays as it is.
    replace_all(out, "%7B%7B" + std::string(name) + "%7D%7D", *value);
  }
  for (const auto& [name, value] : names) {
    replace_all(out, "{{" + std::string(name) + "}}", *value);
  }
  return out;
}

}  // namespace nelv::update
