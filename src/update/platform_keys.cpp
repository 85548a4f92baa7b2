/*
 * Joins the target, architecture and bundle words with dashes; an unknown kind yields just the
 * shared key.
 */
#include "update/platform_keys.hpp"

namespace nelv::update {

std::vector<std::string> platform_keys(BundleKind kind) {
  const std::string general = std::string(kTargetWord) + '-' + std::string(kArchWord);
  if (kind == BundleKind::Unknown) return {general};
  return {general + '-' + std::string(bundle_word(kind)), general};
}

}  // namespace nelv::update
