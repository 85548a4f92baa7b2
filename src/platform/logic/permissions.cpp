/*
 * Decides whether a page's command may run. classify_origin first sorts the page's address into
 * local or remote; resolve_access then looks up the command's key and keeps the grants whose
 * context fits that origin and whose label patterns fit the window or web view. The functions hold
 * no state, and a key without grants yields an empty result, which means refusal.
 */
#include "platform/logic/permissions.hpp"

#include <algorithm>

namespace nelv::platform {
namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool context_matches(const ExecutionContext& context, const Origin& origin) {
  // A local grant looks only at the origin's kind, never at its address. A remote grant with no
  // patterns covers no page.
  if (context.kind == ExecutionContext::Kind::local) return origin.kind == Origin::Kind::local;
  if (origin.kind != Origin::Kind::remote) return false;
  return std::ranges::any_of(context.url_patterns, [&](const std::string& pattern) {
    return glob_match(pattern, origin.url);
  });
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view text) {
  return std::ranges::any_of(patterns,
                             [&](const std::string& pattern) { return glob_match(pattern, text); });
}

}  // namespace

Origin classify_origin(std::string_view page_url, std::string_view local_scheme) {
  const auto colon = page_url.find(':');
  // An address without a colon has no scheme to compare and counts as remote.
  if (colon != std::string_view::npos && ascii_iequal(page_url.substr(0, colon), local_scheme))
    return {Origin::Kind::local, std::string(page_url)};
  return {Origin::Kind::remote, std::string(page_url)};
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point for the last `*` seen: linear
  // in practice and no recursion on hostile patterns.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching restarts just after it.
      // With a*bc on abbc, the star first takes nothing, c fails against the second b, and the
      // retry from there matches bc.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<const Grant*> resolve_access(const PermissionSet& set, std::string_view key,
                                         std::string_view window, std::string_view webview,
                                         const Origin& origin) {
  // The key's presence alone refuses, even with an empty list, and this comes before the grants
  // are looked at.
  if (set.refused.contains(key)) return {};
  const auto found = set.granted.find(key);
  if (found == set.granted.end()) return {};
  std::vector<const Grant*> matching;
  for (const Grant& grant : found->second) {
    if (!context_matches(grant.context, origin)) continue;
    // Either label is enough. The pointers collected here point into `set`, so they hold only
    // while it lives unchanged.
    if (any_matches(grant.webviews, webview) || any_matches(grant.windows, window))
      matching.push_back(&grant);
  }
  return matching;
}

std::string refusal_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace nelv::platform
